// Callers' names at the door server: the rule a name must meet, and the line
// a telnet caller types one on.
#pragma once
#include <string>
#include <string_view>

#include "pc/key_sequences.h"

namespace serve {

constexpr size_t MaxNameLength = 30;

enum class NameVerdict { Good, Blank, TooLong, NotPrintable };

// A name is 1 to 30 printable code page 437 characters (no control bytes)
// once the spaces around it are taken off; `name` receives it trimmed.
NameVerdict CheckName(std::string_view text, std::string& name);

// The same rule for a name given as UTF-8 (an SSH user name): a character
// code page 437 has becomes that byte and any other is left out, as at the
// prompt; a control character or a byte that is no UTF-8 is NotPrintable.
NameVerdict CheckUtf8Name(std::string_view utf8, std::string& name);

// What a telnet caller types in answer to the name prompt, one byte at a
// time, as UTF-8 (or code page 437, for a terminal found to send it): a
// character code page 437 has is kept in that code page and echoed as the
// door will show it, in the caller's set (up to one past the limit, so that an over-long answer is known as such),
// any other is left out; Backspace, DEL and Delete take one back, CR or LF
// ends the answer, other control bytes and keys are ignored. A key that comes
// as an escape sequence (pc/key_sequences) leaves nothing of itself, however
// its bytes are split between reads, as long as they come within the
// sequence's time; what comes of one cut at its time is dropped, up to a
// pause of that time.
struct NameLine {
  bool Cp437 = false;   // the caller's terminal sends code page 437, not UTF-8
  std::string Typed;    // code page 437
  std::string Pending;  // the start of a UTF-8 sequence not yet whole
  pc::KeySequenceReader Keys;
  int64_t SequenceAtMicros = 0;  // when the sequence being read began
  int64_t LastByteMicros = 0;    // when the last byte came
  bool Ended = false;
};

// Takes one byte of the answer, come at `nowMicros`, and answers the bytes
// to echo (when echo is on).
std::string TypeNameByte(NameLine& line, unsigned char byte, int64_t nowMicros);

}  // namespace serve
