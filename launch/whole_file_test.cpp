/*
 * Runs ReadWholeFile on real paths in a fresh temporary directory. One small file tries the limit
 * from both sides, and a table of unsuitable paths is compared with the full error text expected
 * for each. The kernel's log is tried only where the process has access to it.
 */
#include "launch/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/testing/temp_dir.h"

namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  pc::testing::TempDir Temp{"whole"};
  std::string Path(const char* name) const { return (Temp.Path / name).string(); }
};

TEST_F(WholeFileTest, ReadsUpToTheLimitAndNoFurther) {
  std::ofstream(Path("small"), std::ios::binary) << "0123456789";
  std::string bytes, error;
  EXPECT_TRUE(launch::ReadWholeFile(Path("small"), 10, bytes, error));
  EXPECT_EQ(bytes, "0123456789");
  // The same ten bytes against a limit of nine: the size from fstat is already too large, so the
  // refusal comes before any read, and the bytes left by the earlier success must be gone.
  EXPECT_FALSE(launch::ReadWholeFile(Path("small"), 9, bytes, error));
  EXPECT_EQ(error, Path("small") + ": larger than 9 bytes");
  EXPECT_TRUE(bytes.empty());
}

// Each is refused at once with its reason, never read whole nor waited on.
TEST_F(WholeFileTest, SpecialAndHugeFilesAreRefused) {
  {
    std::ofstream huge(Path("huge"), std::ios::binary);
    // Seeking to one byte short of 1 GiB and writing one byte makes the size exactly 1 << 30.
    huge.seekp((1LL << 30) - 1);
    huge << 'x';  // sparse: 1 GiB that takes no disk
  }
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // Linux reports this as a regular file of size 0, so it passes the type and size checks and
  // fails only in read, at the unmapped address 0.
  std::filesystem::create_symlink("/proc/self/mem", Path("mem"));
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {Path("huge"), Path("huge") + ": larger than 65536 bytes"},
      {Path("fifo"), Path("fifo") + ": not a file"},
      {Path("mem"), Path("mem") + ": cannot read: Input/output error"},
      {Temp.Path.string(), Temp.Path.string() + ": not a file"},
      {Path("missing"), Path("missing") + ": cannot read: No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(launch::ReadWholeFile(c.path, 65536, bytes, error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  // The kernel's log waits for lines to come; where this process may open it.
  std::string bytes, error;
  if (access("/proc/kmsg", R_OK) == 0) {
    EXPECT_FALSE(launch::ReadWholeFile("/proc/kmsg", 65536, bytes, error));
  }
}

}  // namespace
