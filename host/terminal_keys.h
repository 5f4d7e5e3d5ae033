// Keys read from a terminal with ncursesw (wget_wch) as PC keystrokes: for
// the door's own terminal and for the sysop's attached tools alike.
#pragma once
#include <cstdint>

namespace host {

// Esc followed this soon by a letter is the Alt key with that letter (the
// terminal sends Alt-X as ESC x); a lone Esc is typed once this has passed.
constexpr int64_t AltEscapeMicros = 50000;

struct TerminalKeys {
  bool EscapePending = false;
  int64_t EscapeAtMicros = 0;
};

// Turns one key read by wget_wch (a KEY_ code when isKeyCode, else a
// character) into keystrokes; answers how many it stored in out (0 to 2).
int TranslateTerminalKey(TerminalKeys& keys, bool isKeyCode, uint32_t key, int64_t nowMicros,
                         uint16_t out[2]);
// The Esc held back, once AltEscapeMicros have passed without a letter.
bool ExpireEscape(TerminalKeys& keys, int64_t nowMicros, uint16_t& keystroke);
// When a held-back Esc is due (-1 when none is).
int64_t EscapeDeadline(const TerminalKeys& keys);

}  // namespace host
