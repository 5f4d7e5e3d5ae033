/*
 * Checks the warning texts and when they appear, first with no line bound and then with COM1 alone
 * bound.
 */
#include "launch/startup_checks.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupChecksTest, UnusedAndMissingLinesAreNamed) {
  std::optional<host::LineValue> com[8];
  EXPECT_TRUE(launch::LineWarnings(true, 1, com).empty());
  const std::vector<std::string> missing = launch::LineWarnings(false, 2, com);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0], "warning: the caller is remote on COM2 but QUORLA_COM2 is not set: the door cannot open the port");

  com[0].emplace().Text = "tcp-listen:127.0.0.1:2323";
  const std::vector<std::string> unused = launch::LineWarnings(true, 1, com);
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0], "warning: QUORLA_COM1=tcp-listen:127.0.0.1:2323 is unused: the node is a local login, so the "
                       "door never opens a port and a caller on that line sees nothing");
  // The same binding that a local login leaves unused is right for a remote caller on COM1, yet it
  // does not help one on COM2, who still gets the warning for a missing line.
  EXPECT_TRUE(launch::LineWarnings(false, 1, com).empty());
  EXPECT_EQ(launch::LineWarnings(false, 2, com).size(), 1u);
}

}  // namespace
