/*
 * Checks the keystroke tables against literal values, so a wrong constant or a shifted keyboard
 * row shows up here. Names are parsed, named again and parsed once more; names outside the set
 * must be refused, and bytes are turned into the keystrokes that type them.
 */
#include "host/pc_keys.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(PcKeys, NamesGiveTheirKeystrokes) {
  struct Case {
    const char* Name;
    uint16_t Keystroke;
  } cases[] = {
      {"F1", 0x3B00},       {"F10", 0x4400},      {"Shift-F1", 0x5400}, {"Shift-F10", 0x5D00},
      {"Ctrl-F1", 0x5E00},  {"Ctrl-F10", 0x6700}, {"Alt-A", 0x1E00},    {"Alt-X", 0x2D00},
      {"Alt-H", 0x2300},    {"Alt-Q", 0x1000},    {"Alt-Z", 0x2C00},    {"alt-x", 0x2D00},
      {"Up", 0x4800},       {"Down", 0x5000},     {"Left", 0x4B00},     {"Right", 0x4D00},
      {"Home", 0x4700},     {"End", 0x4F00},      {"PgUp", 0x4900},     {"PgDn", 0x5100},
      {"Esc", 0x011B},      {"Enter", 0x1C0D},    {"Backspace", 0x0E08}, {"Tab", 0x0F09},
      {"Space", 0x3920},    {"Ctrl-A", 0x1E01},   {"Ctrl-F", 0x2106},   {"Ctrl-Z", 0x2C1A},
      {"Shift-Tab", 0x0F00}, {"Insert", 0x5200},  {"Ins", 0x5200},      {"Del", 0x5300},
  };
  for (const Case& c : cases) {
    uint16_t keystroke = 0, again = 0;
    ASSERT_TRUE(ParseKeyName(c.Name, keystroke)) << c.Name;
    EXPECT_EQ(keystroke, c.Keystroke) << c.Name;
    const std::string name = KeyName(keystroke);
    // The name given back may differ from the one parsed, as "Ins" returns as "Insert", so the
    // keystrokes are compared and not the names.
    ASSERT_TRUE(ParseKeyName(name, again)) << c.Name << " named " << name;
    EXPECT_EQ(again, keystroke) << c.Name << " named " << name;
  }
  EXPECT_EQ(KeyName(0x2D00), "Alt-X");
  EXPECT_EQ(KeyName(0x5E00), "Ctrl-F1");
}

TEST(PcKeys, PlainCharactersHaveNoName) {
  // 0x82 and 0x1C have no key in the rows and keep scan code 0; the others carry a scan code and
  // their own character, which no named key shares.
  for (const int byte : {int{'a'}, int{'Z'}, int{'1'}, int{'~'}, 0x82, 0x1C}) EXPECT_EQ(KeyName(PlainKey(static_cast<uint8_t>(byte))), "") << byte;
}

TEST(PcKeys, UnknownNamesAreRefused) {
  // Near misses for each pattern: numbers outside 1 to 10, text after the number, no letter, or
  // two.
  for (const char* name : {"", "F0", "F11", "F1x", "Shift-F", "Alt-1", "Alt-", "Alt-AB", "Ctrl-1",
                           "Meta-X", "Escape", "x"}) {
    uint16_t keystroke = 0x1234;
    EXPECT_FALSE(ParseKeyName(name, keystroke)) << name;
  }
}

// '1' and '!' share scan code 0x02 and differ only in the low byte, while 0x03 comes out as
// Ctrl-C.
TEST(PcKeys, PlainKeysCarryTheUsKeyboardScanCode) {
  struct Case {
    uint8_t Byte;
    uint16_t Keystroke;
  } cases[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {'!', 0x0221}, {'0', 0x0B30},
               {'=', 0x0D3D}, {'p', 0x1970}, {'~', 0x297E}, {'\\', 0x2B5C}, {'/', 0x352F},
               {' ', 0x3920}, {'\r', 0x1C0D}, {'\t', 0x0F09}, {'\b', 0x0E08}, {0x1B, 0x011B},
               {0x03, 0x2E03}, {0x82, 0x0082}, {0xDB, 0x00DB}};
  for (const Case& c : cases) EXPECT_EQ(PlainKey(c.Byte), c.Keystroke) << int(c.Byte);
}

}  // namespace
}  // namespace host
