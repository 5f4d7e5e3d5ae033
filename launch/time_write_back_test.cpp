#include "launch/time_write_back.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string Lines(int count, const char* end) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "l" + std::to_string(i) + end;
  return text;
}

TEST(TimeWriteBackTest, OnlyLines18And19Change) {
  std::string out;
  ASSERT_TRUE(launch::DoorSysWithTimeLeft(Lines(52, "\r\n"), 754, out));
  std::string expected = Lines(52, "\r\n");
  expected.replace(expected.find("l18\r\nl19"), 8, "754\r\n12");
  EXPECT_EQ(out, expected);

  ASSERT_TRUE(launch::DoorSysWithTimeLeft(Lines(18, "\n") + "l19", -30, out));
  EXPECT_EQ(out, Lines(17, "\n") + "0\n0");
  EXPECT_FALSE(launch::DoorSysWithTimeLeft(Lines(18, "\n"), 60, out));
}

TEST(TimeWriteBackTest, TheReplaceKeepsTheModeAndLeavesNoTemporaryFile) {
  char pattern[] = "/tmp/qwbXXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/DOOR.SYS";
  std::ofstream(path) << "old";
  chmod(path.c_str(), 0640);
  std::string error;
  ASSERT_TRUE(launch::ReplaceFileSafely(path, "new text", error)) << error;
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new text");
  struct stat info;
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_FALSE(launch::ReplaceFileSafely(dir + "/missing/DOOR.SYS", "x", error));
  EXPECT_NE(error.find("missing/DOOR.SYS"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
