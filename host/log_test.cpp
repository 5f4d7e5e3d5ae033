#include "host/log.h"

#include "host/host_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

namespace host {
namespace {

TEST(LogTest, ALineNamesTheTimeAndTheNodeAndStaysOneLine) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(LogLine(1798000000, 3, "order filed"), "2026-12-23 04:26:40 node 3 order filed");
  EXPECT_EQ(LogLine(1798000000, 0, "listening"), "2026-12-23 04:26:40 node - listening");
  EXPECT_EQ(LogLine(1798000000, 1, "two\nlines\r"), "2026-12-23 04:26:40 node 1 two lines ");
  EXPECT_EQ(LogLine(1798000000, 1, "bad \x1b[2J key\x7f \xc3\xa9"), "2026-12-23 04:26:40 node 1 bad ?[2J key? \xc3\xa9");
  // The one-character CSI and stray or cut bytes a caller sent: each one "?".
  EXPECT_EQ(LogLine(1798000000, 1, "no page at /\xc2\x9b" "2J\xff\xc2\x85\xe2\x94\x9c\xe2\x94"),
            "2026-12-23 04:26:40 node 1 no page at /?2J??\xe2\x94\x9c??");
  // On a node directory that several hosts share, a node is named with its host.
  NameHostInLog(true);
  EXPECT_EQ(LogLine(1798000000, 3, "order filed"),
            "2026-12-23 04:26:40 node 3@" + HostName() + " order filed");
  EXPECT_EQ(LogLine(1798000000, 0, "listening"), "2026-12-23 04:26:40 node - listening");
  NameHostInLog(false);
}

}  // namespace
}  // namespace host
