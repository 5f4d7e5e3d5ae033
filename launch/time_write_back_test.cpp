/*
 * Checks the rewriting on text built in memory: only the two time lines may change, CR LF, bare LF
 * and a missing last line end must survive, and 18 lines are too few.
 */
#include "launch/time_write_back.h"

#include <gtest/gtest.h>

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
  // The 8 characters replaced are l18, CR, LF and l19.
  expected.replace(expected.find("l18\r\nl19"), 8, "754\r\n12");
  EXPECT_EQ(out, expected);

  ASSERT_TRUE(launch::DoorSysWithTimeLeft(Lines(18, "\n") + "l19", -30, out));
  EXPECT_EQ(out, Lines(17, "\n") + "0\n0");
  EXPECT_FALSE(launch::DoorSysWithTimeLeft(Lines(18, "\n"), 60, out));
}

}  // namespace
