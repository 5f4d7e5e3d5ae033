/*
 * Feeds request lines, without their newline, to ParseSysopRequest and checks the verb, keystrokes
 * and error text that come back.
 */
#include "host/sysop_request.h"

#include <gtest/gtest.h>

#include "host/pc_keys.h"

namespace host {
namespace {

// A keystroke holds the scan code in its high byte and the character in its low one: Alt-X is
// 0x2D00, a typed 'a' is 0x1E61. U+2554 has no key, so it becomes its CP437 code with scan code 0,
// 0x00C9. A carriage return at the end is dropped.
TEST(SysopRequest, LinesReadAsTheirVerbAndKeys) {
  struct Case {
    const char* Line;
    SysopVerb Verb;
    std::vector<uint16_t> Keystrokes;
  } cases[] = {
      {"key Alt-X  f1 Shift-Tab", SysopVerb::Type, {0x2D00, 0x3B00, KeyShiftTab}},
      {"key Enter\r", SysopVerb::Type, {KeyEnter}},
      {"text a b\xE2\x95\x94", SysopVerb::Type, {0x1E61, 0x3920, 0x3062, 0x00C9}},
      {"screen", SysopVerb::Screen, {}},
      {"screen \r", SysopVerb::Screen, {}},
      {"watch", SysopVerb::Watch, {}},
      {"unwatch", SysopVerb::Unwatch, {}},
      {"help", SysopVerb::Help, {}},
      {"status", SysopVerb::Status, {}},
  };
  for (const Case& c : cases) {
    const SysopRequest request = ParseSysopRequest(c.Line);
    EXPECT_EQ(request.Verb, c.Verb) << c.Line;
    EXPECT_EQ(request.Keystrokes, c.Keystrokes) << c.Line;
  }
}

// Verbs must match in exact case, though key names need not (f1 reads as F1). A leading space
// leaves the verb empty.
TEST(SysopRequest, BadLinesReadAsTheirError) {
  struct Case {
    std::string Line;
    const char* Error;
  } cases[] = {
      {"watch now", "error watch takes nothing after it"},
      {"unwatch 1", "error unwatch takes nothing after it"},
      {"help me", "error help takes nothing after it"},
      {"status all", "error status takes nothing after it"},
      {"Screen", "error unknown request Screen"},
      {"\r", "error empty request"},
      {" key F1", "error empty request"},
      {"text \xE2\x82", "error the text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    const SysopRequest request = ParseSysopRequest(c.Line);
    EXPECT_EQ(request.Verb, SysopVerb::Invalid) << c.Line;
    EXPECT_EQ(request.Error, c.Error) << c.Line;
    EXPECT_TRUE(request.Keystrokes.empty()) << c.Line;
  }
}

}  // namespace
}  // namespace host
