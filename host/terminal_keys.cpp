// Terminal keys (curses key codes and characters) turned into PC keystrokes,
// with Esc and a letter as Alt-letter.
#include "host/terminal_keys.h"

#include <ncursesw/curses.h>

#include "host/cp437.h"
#include "host/pc_keys.h"

namespace host {
namespace {

struct KeyCode {
  int Curses;
  uint16_t Keystroke;
};
constexpr KeyCode KeyCodes[] = {
    {KEY_UP, KeyUp},       {KEY_DOWN, KeyDown},         {KEY_LEFT, KeyLeft},     {KEY_RIGHT, KeyRight},
    {KEY_HOME, KeyHome},   {KEY_END, KeyEnd},           {KEY_PPAGE, KeyPgUp},    {KEY_NPAGE, KeyPgDn},
    {KEY_IC, KeyInsert},   {KEY_DC, KeyDelete},         {KEY_ENTER, KeyEnter},   {KEY_BACKSPACE, KeyBackspace},
    {KEY_BTAB, KeyShiftTab},
};

// A curses KEY_ code as a keystroke; 0 for keys the PC has not got. The
// terminal reports Shift-Fn as F(12+n) and Ctrl-Fn as F(24+n).
uint16_t KeystrokeOfKeyCode(int code) {
  for (const KeyCode& key : KeyCodes) {
    if (key.Curses == code) return key.Keystroke;
  }
  // KEY_F(n) is KEY_F0 + n, so F13 gives n = 13 and becomes Shift-F1, and F25 becomes Ctrl-F1.
  // F11, F12, F23 and F24 fall between the ranges and give 0.
  const int n = code - KEY_F0;
  if (n >= 1 && n <= 10) return FunctionKey(n);
  if (n >= 13 && n <= 22) return ShiftFunctionKey(n - 12);
  if (n >= 25 && n <= 34) return CtrlFunctionKey(n - 24);
  return 0;
}

// Terminals differ in what Enter and Backspace send, so both forms of each are caught ahead of the
// CP437 lookup. A character without a CP437 byte gives 0.
uint16_t KeystrokeOfCharacter(uint32_t c) {
  switch (c) {
    case '\r':
    case '\n': return KeyEnter;
    case 0x7F:
    case '\b': return KeyBackspace;
  }
  uint8_t byte;
  return Cp437FromGlyph(c, byte) ? PlainKey(byte) : 0;
}

uint16_t KeystrokeOf(bool isKeyCode, uint32_t key) {
  return isKeyCode ? KeystrokeOfKeyCode(static_cast<int>(key)) : KeystrokeOfCharacter(key);
}

bool IsLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

int TranslateTerminalKey(TerminalKeys& keys, bool isKeyCode, uint32_t key, int64_t nowMicros,
                         uint16_t out[2]) {
  int count = 0;
  // The next key settles a held-back Esc, whatever it is: a letter merges with it, anything else
  // lets Esc out first. The time is not looked at here, so ExpireEscape must run before this call,
  // or a late letter would still count as Alt.
  if (keys.EscapePending) {
    keys.EscapePending = false;
    if (!isKeyCode && IsLetter(key)) {
      out[0] = AltLetterKey(static_cast<char>(key));
      return 1;
    }
    out[count++] = KeyEsc;
  }
  // A second Esc is held back in its turn with a fresh time: of Esc Esc x, the second key releases
  // the first Esc and x completes Alt-X.
  if (!isKeyCode && key == 0x1B) {
    keys.EscapePending = true;
    keys.EscapeAtMicros = nowMicros;
    return count;
  }
  if (const uint16_t keystroke = KeystrokeOf(isKeyCode, key)) out[count++] = keystroke;
  return count;
}

bool ExpireEscape(TerminalKeys& keys, int64_t nowMicros, uint16_t& keystroke) {
  // The deadline itself counts as passed: an Esc taken at 0 is released at 50000, not at 49999. On
  // false, keystroke is left as it was.
  if (!keys.EscapePending || nowMicros < keys.EscapeAtMicros + AltEscapeMicros) return false;
  keys.EscapePending = false;
  keystroke = KeyEsc;
  return true;
}

int64_t EscapeDeadline(const TerminalKeys& keys) {
  return keys.EscapePending ? keys.EscapeAtMicros + AltEscapeMicros : -1;
}

}  // namespace host
