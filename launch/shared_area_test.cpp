/*
 * Checks the advice for each filesystem by handing its magic number straight to
 * SharedAreaNotesFor, so no network mount is needed. Two local filesystems must give no note, and
 * one call on a real directory covers the path through statfs.
 */
#include "launch/shared_area.h"

#include <gtest/gtest.h>

namespace launch {
namespace {

TEST(SharedAreaTest, NetworkAndFuseFilesystemsNameTheMountOptionsTheyNeed) {
  struct Case {
    long Magic;
    const char* Needed;  // in the note; "": none
  } cases[] = {
      {0x65735546, "--attribute-timeout=0 --entry-timeout=0 --negative-timeout=0"},
      {0x6969, "noac (or actimeo=0) and lookupcache=none"},
      {0xFF534D42, "cache=none and actimeo=0"},
      {0xFE534D42, "cache=none and actimeo=0"},
      {0x517B, "cache=none and actimeo=0"},
      {0xEF53, ""},      // ext4
      {0x01021994, ""},  // tmpfs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Magic);
    const std::vector<std::string> notes = SharedAreaNotesFor("/srv/msgs", c.Magic);
    // An empty Needed marks a local filesystem, where even one note would be wrong.
    if (!*c.Needed) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    // This must stop the test on failure, because the next lines read notes[0].
    ASSERT_EQ(notes.size(), 1u);
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(notes[0].rfind("/srv/msgs: area is on ", 0), 0u) << notes[0];
    EXPECT_NE(notes[0].find(c.Needed), std::string::npos) << notes[0];
  }
  const std::string fuse = SharedAreaNotesFor("/a", 0x65735546)[0];
  EXPECT_NE(fuse.find("performance.stat-prefetch, write-behind, open-behind, quick-read, read-ahead, io-cache and "
                      "readdir-ahead"),
            std::string::npos);
  // statfs answers for a real directory: /proc is never shared.
  EXPECT_TRUE(SharedAreaNotes("/proc").empty());
}

}  // namespace
}  // namespace launch
