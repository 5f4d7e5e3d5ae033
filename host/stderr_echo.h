// The "none" front end (QUORLA_LOCAL=none): no local screen; what the
// program writes through the console's character output is copied to
// standard error as UTF-8, so start-up failures and run-time errors reach the
// BBS's log. Direct stores into text memory are not copied.
#pragma once
#include <string>
#include <string_view>

namespace host {

// Console text as log text: LF ends a line, CR, BS and BEL are left out (so
// CR LF is one "\n"), every other byte is its CP437 glyph (0 as a blank).
std::string ConsoleTextAsUtf8(std::string_view text);

void OpenStderrEcho();
void CloseStderrEcho();

}  // namespace host
