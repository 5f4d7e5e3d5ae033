// The console's text copy on standard error (QUORLA_CONSOLE_COPY=yes): what
// the program writes through the console's character output, as UTF-8, in
// whole lines, so that the copy's lines and the log's never mix. Direct
// stores into text memory are not copied.
#pragma once
#include <string>
#include <string_view>

namespace host {

// Console text as log text: LF ends a line, CR, BS and BEL are left out (so
// CR LF is one "\n"), every other byte is its CP437 glyph (0 as a blank).
std::string ConsoleTextAsUtf8(std::string_view text);

// Adds converted text to `pending` and takes out what is ready to write: the
// whole lines in it, or everything with a line end added once a line grows
// past the longest one kept.
std::string TakeWholeLines(std::string& pending, std::string_view utf8);

void OpenStderrEcho();
// Writes out a last unfinished line (with a line end) and stops copying.
void CloseStderrEcho();

}  // namespace host
