#include "host/line_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "host/line_telnet.h"
#include "host/line_testing.h"
#include "host/line_utf8.h"
#include "pc/testing/memory_line.h"

namespace host {
namespace {

using testing::WriteToLine;

pc::Line Telnet(pc::Line inner) { return WrapTelnet(inner, false); }

// Against a caller who stops reading, a filter takes no more than it can
// hold, answers only what it took, and loses nothing once the caller reads
// again: 0xFF doubles under telnet and becomes two bytes under utf8.
TEST(Filter, HoldsABoundedBacklogAndLosesNothing) {
  const struct {
    pc::Line (*Wrap)(pc::Line);
    std::string WireOfFf;
  } filters[] = {{Telnet, "\xFF\xFF"}, {WrapUtf8, "\xC2\xA0"}};
  for (const auto& f : filters) {
    pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
    pc::Line door = f.Wrap(pc::testing::LineOf(wire));
    const std::string text(3 * PendingLimit, '\xFF');
    pc::testing::StopAccepting(wire);
    size_t taken = WriteToLine(door, text);
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken * f.WireOfFf.size(), PendingLimit + f.WireOfFf.size());
    EXPECT_EQ(WriteToLine(door, std::string_view(text).substr(taken)), 0u);
    EXPECT_EQ(wire.Sent, "");

    wire.WriteRoom = 100;  // the caller reads a little
    taken += WriteToLine(door, std::string_view(text).substr(taken));
    EXPECT_EQ(wire.Sent.size(), 100u);
    pc::testing::ResumeAccepting(wire);
    for (int i = 0; i < 10 && taken < text.size(); ++i)
      taken += WriteToLine(door, std::string_view(text).substr(taken));
    ASSERT_EQ(taken, text.size());
    std::string expected;
    for (size_t i = 0; i < text.size(); ++i) expected += f.WireOfFf;
    EXPECT_EQ(wire.Sent, expected);
    door.Ops->Close(door.State);
    EXPECT_TRUE(wire.Closed);
  }
}

// What the wire has not taken when the door closes the line is still sent
// if the caller takes it in time.
TEST(Filter, CloseHandsOverWhatIsPending) {
  pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
  pc::Line door = WrapUtf8(pc::testing::LineOf(wire));
  wire.WriteRoom = 2;
  EXPECT_EQ(WriteToLine(door, "\xB0\xB1"), 2u);
  EXPECT_EQ(wire.Sent, "\xE2\x96");
  pc::testing::ResumeAccepting(wire);
  door.Ops->Close(door.State);
  EXPECT_EQ(wire.Sent, "\xE2\x96\x91\xE2\x96\x92");
}

}  // namespace
}  // namespace host
