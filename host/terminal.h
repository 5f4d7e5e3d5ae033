// The sysop's terminal (QUORLA_LOCAL=tty): the displayed text memory drawn
// with ncursesw, and the terminal's keys turned into PC keystrokes for the
// host key queue.
#pragma once
#include <string>

namespace host {

struct Settings;

// Takes over the terminal on standard input and output; false with the
// reason when it cannot. SIGWINCH must not be caught by anyone else.
bool OpenTerminal(const Settings& settings, std::string& error);
// Restores the terminal, then writes the text screen's rows, from the top to
// the last one that is not blank, to standard output as UTF-8, so that the
// door's last words (a start-up failure, a run-time error) stay readable.
void CloseTerminal();

}  // namespace host
