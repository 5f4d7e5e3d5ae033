#include "host/cp437.h"
#include "tools/orders/text.h"

#include <gtest/gtest.h>

namespace orders {

namespace {

const std::string E = "\x1b";

TEST(OrderText, CodesTakenOutAndCp437AsUtf8) {
  struct Case {
    std::string Coded, Plain;
  } cases[] = {
      {"@X03Tessarin @X07by @X09Halvek@X01/@X09ZUNT!@X07", "Tessarin by Halvek/ZUNT!"},
      {"with @x0Eyellow@X07 light", "with yellow light"},
      {"cut off at the end@X1", "cut off at the end"},
      {"@CLS@clear\x01pause", "clearpause"},
      // Other "@" words stay as the caller typed them.
      {"mail joe@home.net", "mail joe@home.net"},
      {"ends with @", "ends with @"},
      {"caf\x82 \xC9\xCD\xBB \x01", "café ╔═╗ "},
      {"\x1b[2J", "←[2J"},  // an escape byte cannot reach the reader's terminal
      {std::string("nul\0", 4), "nul "},
  };
  for (const Case& c : cases) EXPECT_EQ(host::Cp437ToUtf8(StripCodes(c.Coded)), c.Plain) << c.Coded;
}

TEST(OrderText, ColourCodesBecomeTerminalColoursCarriedAcrossLines) {
  struct Case {
    std::string Coded;
    uint8_t Before;
    std::string Shown;
    uint8_t After;
  } cases[] = {
      {"plain", 0x07, "plain", 0x07},
      {"@X03cyan@X07 grey", 0x07, E + "[0;36mcyan" + E + "[0m grey", 0x07},
      {"@X0Ebright@X1Fon blue", 0x07, E + "[0;93mbright" + E + "[0;97;44mon blue" + E + "[0m", 0x1F},
      // A colour carried from the line before starts the line and ends it.
      {"still", 0x1F, E + "[0;97;44mstill" + E + "[0m", 0x1F},
      {"@X07", 0x1F, "", 0x07},
      // Only the valid half of a code acts.
      {"@X9Ca", 0x17, E + "[0;91;44ma" + E + "[0m", 0x1C},
      {"@X4za", 0x07, E + "[0;37;41ma" + E + "[0m", 0x47},
      {"@X0e", 0x0E, "", 0x0E},
  };
  for (const Case& c : cases) {
    uint8_t attribute = c.Before;
    EXPECT_EQ(AnsiLine(c.Coded, attribute), c.Shown) << c.Coded;
    EXPECT_EQ(attribute, c.After) << c.Coded;
  }
}

}  // namespace

TEST(OrderText, ControlBytesOfAWarningAreEscaped) {
  EXPECT_EQ(EscapeControls("unfiled-\x1b[2J\a.msg: café"), "unfiled-\\x1B[2J\\x07.msg: café");
  EXPECT_EQ(EscapeControls(std::string("a\0\x7f\tz", 5)), "a\\x00\\x7F\\x09z");
}

}  // namespace orders
