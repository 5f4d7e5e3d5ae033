// The sysop's terminal (QUORLA_LOCAL=tty): the displayed text memory drawn
// with ncursesw, and the terminal's keys turned into PC keystrokes for the
// host key queue.
#pragma once
#include <cstdint>
#include <string>

namespace host {

struct Settings;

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

// Takes over the terminal on standard input and output; false with the
// reason when it cannot. SIGWINCH must not be caught by anyone else.
bool OpenTerminal(const Settings& settings, std::string& error);
// Restores the terminal, then writes the text screen's rows, from the top to
// the last one that is not blank, to standard output as UTF-8, so that the
// door's last words (a start-up failure, a run-time error) stay readable.
void CloseTerminal();

}  // namespace host
