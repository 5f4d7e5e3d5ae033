/*
 * Feeds terminal keys through TakeSysopKey and compares the socket requests, detach flag and note
 * that come out. Feed starts each sequence with fresh key state and ends it by expiring a
 * held-back Esc, so cases do not affect one another. A last test sends plain characters through
 * RequestForKeystroke and the host's request parser, which ties the tool's wording to what the
 * door understands.
 */
#include "tools/sysop/keys.h"

#include <gtest/gtest.h>

#include <ncursesw/curses.h>

#include "host/pc_keys.h"
#include "host/sysop_request.h"

namespace sysop {
namespace {

// A key as wget_wch reports it: a curses key code such as KEY_UP, or a character. The flag is
// needed because the number alone does not say which kind it is.
struct Input {
  bool IsKeyCode;
  uint32_t Key;
};
Input Char(uint32_t c) { return {false, c}; }
Input Code(int code) { return {true, static_cast<uint32_t>(code)}; }

// The keys fed at host time 0, then the held-back Esc expired.
SysopKeyResult Feed(const std::vector<Input>& inputs) {
  SysopKeys keys;
  SysopKeyResult result;
  // Time stands still at 0, so an Esc stays held while later keys arrive and can still join a
  // letter as Alt.
  for (const Input& input : inputs) TakeSysopKey(keys, input.IsKeyCode, input.Key, 0, result);
  // At AltEscapeMicros the wait that began at 0 is over, so an Esc fed last comes out as "key
  // Esc".
  ExpireSysopEscape(keys, host::AltEscapeMicros, result);
  return result;
}

// In tmux's numbering the shifted keys follow the first twelve: KEY_F(13) is Shift-F1 (13 - 12)
// and KEY_F(34) is Ctrl-F10 (34 - 24). The prefix and detach characters, typed as themselves,
// appear as the CP437 glyphs of bytes 0x1C and 0x1D in UTF-8.
TEST(SysopKeys, TerminalKeysBecomeTheRequestsThatTypeThem) {
  struct Case {
    const char* What;
    std::vector<Input> Inputs;
    std::vector<std::string> Requests;
  } cases[] = {
      {"letters and digits", {Char('a'), Char('Z'), Char('1')}, {"text a", "text Z", "text 1"}},
      {"space, enter, backspace", {Char(' '), Char('\r'), Char(0x7F)}, {"key Space", "key Enter", "key Backspace"}},
      {"a CP437 glyph", {Char(0x2554)}, {"text \xE2\x95\x94"}},
      {"Ctrl-C", {Char(0x03)}, {"key Ctrl-C"}},
      {"F1 and arrows", {Code(KEY_F(1)), Code(KEY_UP), Code(KEY_NPAGE)}, {"key F1", "key Up", "key PgDn"}},
      {"tmux's Shift- and Ctrl-F", {Code(KEY_F(13)), Code(KEY_F(34))}, {"key Shift-F1", "key Ctrl-F10"}},
      {"Esc x is Alt-X", {Char(0x1B), Char('x')}, {"key Alt-X"}},
      {"a lone Esc", {Char(0x1B)}, {"key Esc"}},
      {"prefix digits are F-keys", {Char(PrefixKey), Char('1'), Char(PrefixKey), Char('0')}, {"key F1", "key F10"}},
      {"prefix s and c", {Char(PrefixKey), Char('s'), Char('3'), Char(PrefixKey), Char('c'), Char('0')},
       {"key Shift-F3", "key Ctrl-F10"}},
      {"prefix a letter", {Char(PrefixKey), Char('a'), Char('h')}, {"key Alt-H"}},
      {"prefix twice", {Char(PrefixKey), Char(PrefixKey)}, {"text \xE2\x88\x9F"}},
      {"prefix ]", {Char(PrefixKey), Char(']')}, {"text \xE2\x86\x94"}},
      {"Esc before the prefix", {Char(0x1B), Char(PrefixKey), Char('2')}, {"key Esc", "key F2"}},
      {"a key the PC has not got", {Code(KEY_F(11)), Char(0x20AC)}, {}},
  };
  // Requests are compared as a whole list, so order and surplus requests count too. What names the
  // failing row.
  for (const Case& c : cases) {
    const SysopKeyResult result = Feed(c.Inputs);
    EXPECT_EQ(result.Requests, c.Requests) << c.What;
    EXPECT_FALSE(result.Detach) << c.What;
  }
}

// Detaching keeps the requests made before it in the same result. The wrong sequences cover each
// stage: after the prefix, after s, after a, and a key code where a character is needed.
TEST(SysopKeys, CtrlBracketDetachesAndAWrongStandInIsNoted) {
  SysopKeyResult result = Feed({Char('a'), Char(DetachKey)});
  EXPECT_TRUE(result.Detach);
  EXPECT_EQ(result.Requests, std::vector<std::string>{"text a"});
  for (const std::vector<Input>& wrong : {std::vector<Input>{Char(PrefixKey), Char('x')},
                                          {Char(PrefixKey), Char('s'), Char('x')},
                                          {Char(PrefixKey), Char('a'), Char('1')},
                                          {Char(PrefixKey), Code(KEY_UP)}}) {
    result = Feed(wrong);
    EXPECT_TRUE(result.Requests.empty());
    EXPECT_EQ(result.Note, "no such Ctrl-\\ key");
  }
  // The prefix is over after a wrong key: the next one types as itself.
  EXPECT_EQ(Feed({Char(PrefixKey), Char('x'), Char('y')}).Requests, std::vector<std::string>{"text y"});
}

TEST(SysopKeys, EveryPlainCharacterTravelsAsTextThatTypesIt) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int byte = 1; byte < 256; ++byte) {
    const uint16_t keystroke = host::PlainKey(static_cast<uint8_t>(byte));
    // A round trip: the parsed request must give back exactly the one keystroke it was made from,
    // whether it went as a name or as text.
    const host::SysopRequest request = host::ParseSysopRequest(RequestForKeystroke(keystroke));
    EXPECT_EQ(request.Keystrokes, std::vector<uint16_t>{keystroke}) << byte << " " << request.Error;
  }
  EXPECT_EQ(RequestForKeystroke(0x2D00), "key Alt-X");
  EXPECT_EQ(RequestForKeystroke(0x1E00 | 'b'), "");  // 'b' on the A key: no key types it
}

}  // namespace
}  // namespace sysop
