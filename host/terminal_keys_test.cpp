/*
 * Runs scripted keys with made-up host times through the key translation and compares the
 * keystrokes that come out. Translate starts with a fresh TerminalKeys on each call, so no
 * held-back Esc leaks from one case into the next. For each input it first expires an overdue Esc
 * and then translates the key; one last expiry at the end time stands for a terminal that has gone
 * quiet. No real clock or terminal is involved.
 */
#include "host/terminal_keys.h"

#include <gtest/gtest.h>

#include <ncursesw/curses.h>

#include <vector>

#include "host/pc_keys.h"

namespace host {
namespace {

// One key as wget_wch delivers it, at a host time.
struct Input {
  bool IsKeyCode;
  uint32_t Key;
  int64_t AtMicros = 0;
};

// The time defaults to 0, so keys written without one arrive at the same instant as an Esc before
// them.
Input Char(uint32_t c, int64_t at = 0) { return {false, c, at}; }
Input Code(int code) { return {true, static_cast<uint32_t>(code)}; }

// Feeds the inputs in order, expiring a held-back Esc whenever time has
// moved past its deadline before the next input, as the terminal does.
std::vector<uint16_t> Translate(const std::vector<Input>& inputs, int64_t endMicros = 0) {
  TerminalKeys keys;
  std::vector<uint16_t> typed;
  uint16_t out[2], keystroke;
  for (const Input& input : inputs) {
    // Expiry has to come first: translating a late letter while the Esc is still pending would
    // make it Alt-letter.
    if (ExpireEscape(keys, input.AtMicros, keystroke)) typed.push_back(keystroke);
    const int count = TranslateTerminalKey(keys, input.IsKeyCode, input.Key, input.AtMicros, out);
    typed.insert(typed.end(), out, out + count);
  }
  // With the default end time of 0, an Esc typed at 0 is still held back and does not show up in
  // the result.
  if (ExpireEscape(keys, endMicros, keystroke)) typed.push_back(keystroke);
  return typed;
}

// Keystrokes carry the scan code in the high byte and the character in the low one: 0x1E61 is scan
// code 0x1E with 'a', and Ctrl-A on the same key is 0x1E01. Function keys have a zero low byte,
// and characters without a key of their own, such as 0x0082, a zero high byte.
TEST(TerminalKeys, SingleKeysBecomePcKeystrokes) {
  struct Case {
    Input In;
    uint16_t Keystroke;
  } cases[] = {
      {Char('a'), 0x1E61},          {Char('Z'), 0x2C5A},          {Char('5'), 0x0635},
      {Char(' '), 0x3920},          {Char('\r'), KeyEnter},       {Char('\n'), KeyEnter},
      {Char('\t'), KeyTab},         {Char(0x7F), KeyBackspace},   {Char('\b'), KeyBackspace},
      {Char(0x01), 0x1E01},         {Char(0x18), 0x2D18},         {Char(0x00E9), 0x0082},
      {Char(0x2554), 0x00C9},       {Code(KEY_F(1)), 0x3B00},     {Code(KEY_F(10)), 0x4400},
      {Code(KEY_F(13)), 0x5400},    {Code(KEY_F(22)), 0x5D00},    {Code(KEY_F(25)), 0x5E00},
      {Code(KEY_F(34)), 0x6700},    {Code(KEY_UP), KeyUp},        {Code(KEY_DOWN), KeyDown},
      {Code(KEY_LEFT), KeyLeft},    {Code(KEY_RIGHT), KeyRight},  {Code(KEY_HOME), KeyHome},
      {Code(KEY_END), KeyEnd},      {Code(KEY_PPAGE), KeyPgUp},   {Code(KEY_NPAGE), KeyPgDn},
      {Code(KEY_BACKSPACE), KeyBackspace}, {Code(KEY_ENTER), KeyEnter}, {Code(KEY_DC), KeyDelete},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Translate({c.In}), std::vector<uint16_t>{c.Keystroke}) << std::hex << c.In.Key;
  }
}

TEST(TerminalKeys, KeysThePcHasNotGotTypeNothing) {
  // F11 and F23 lie in the gaps between the plain, Shift and Ctrl ranges, and the euro sign has no
  // place in CP437.
  for (const Input& input : {Code(KEY_F(11)), Code(KEY_F(23)), Code(KEY_MOUSE), Char(0x20AC)}) {
    EXPECT_EQ(Translate({input}), std::vector<uint16_t>{}) << input.Key;
  }
}

TEST(TerminalKeys, EscapeThenALetterIsAltElseEscTypedAlone) {
  // These are the two sides of the deadline, 49999 and 50000 microseconds after an Esc typed at 0.
  const int64_t soon = AltEscapeMicros - 1, late = AltEscapeMicros;
  struct Case {
    const char* What;
    std::vector<Input> Inputs;
    int64_t End;
    std::vector<uint16_t> Typed;
  } cases[] = {
      {"Alt-x", {Char(0x1B), Char('x', soon)}, late, {0x2D00}},
      {"Alt-A shifted", {Char(0x1B), Char('A')}, late, {0x1E00}},
      {"lone Esc once its time is over", {Char(0x1B)}, late, {KeyEsc}},
      {"lone Esc still held back", {Char(0x1B)}, soon, {}},
      {"Esc, then a letter too late", {Char(0x1B), Char('x', late)}, late, {KeyEsc, 0x2D78}},
      {"Esc then a digit", {Char(0x1B), Char('1')}, 0, {KeyEsc, 0x0231}},
      {"Esc then an arrow", {Char(0x1B), Code(KEY_UP)}, 0, {KeyEsc, KeyUp}},
      {"Esc Esc x", {Char(0x1B), Char(0x1B), Char('x')}, late, {KeyEsc, 0x2D00}},
      {"Esc then Enter", {Char(0x1B), Char('\r')}, 0, {KeyEsc, KeyEnter}},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.Inputs, c.End), c.Typed) << c.What;
}

}  // namespace
}  // namespace host
