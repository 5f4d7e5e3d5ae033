// Callers' names at the door server: the rule a name must meet, and the line
// a telnet caller types one on.
#pragma once
#include <string>
#include <string_view>

namespace serve {

constexpr size_t MaxNameLength = 30;

// What telnet and web callers are told while they give their names.
constexpr const char* NamePrompt = "\r\nQuorla: your name or alias, please: ";
constexpr const char* NameAgain = "A name is 1 to 30 printable characters.\r\n";
constexpr const char* NameGoodbye = "No name given. Goodbye.\r\n";
constexpr const char* LoginTimeUp = "\r\nTime to log in is up. Goodbye.\r\n";
constexpr const char* AllNodesBusy = "All nodes are busy; please call again later.\r\n";
constexpr int NameAsks = 4;  // the first question and three more

enum class NameVerdict { Good, Blank, TooLong, NotPrintable };

// A name is 1 to 30 printable ASCII characters once the spaces around it are
// taken off; `name` receives it trimmed.
NameVerdict CheckName(std::string_view text, std::string& name);

// What a caller types in answer to the name prompt, one byte at a time:
// printable characters are kept (up to one past the limit, so that an
// over-long answer is known as such), Backspace and DEL take one back, CR or
// LF ends the answer, anything else is ignored.
struct NameLine {
  std::string Typed;
  bool Ended = false;
};

// Takes one byte of the answer and answers the bytes to echo (when echo is on).
std::string TypeNameByte(NameLine& line, unsigned char byte);

}  // namespace serve
