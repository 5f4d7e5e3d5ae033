// Which character set a caller's terminal decodes, found out on the line:
// what the caller's side tells (a character set its telnet client accepts,
// its terminal type) and a cursor-position probe (the position asked, one
// two-byte UTF-8 character written, the position asked again: a terminal
// that decodes UTF-8 moved one column, one that shows bytes as code page 437
// glyphs two). A state machine over the caller's bytes and a clock value,
// so the door's line and the server drive it alike.
//
// The order of evidence: a character set the client accepted by telnet
// CHARSET; else the columns the probe character moved; else, when the
// terminal gave no usable position, a terminal type of the xterm family
// (UTF-8) or any other (code page 437); else code page 437.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

enum class Charset : uint8_t { Cp437, Utf8 };

// How long a terminal has to answer the probe.
constexpr int64_t CharsetProbeMicros = 1000000;

struct CharsetProbe {
  int64_t DeadlineMicros = 0;
  // Position reports ("ESC [ row ; column R"): the two asked for, parsed.
  int Reports = 0;
  int Row[2] = {0, 0};
  int Column[2] = {0, 0};
  int Outstanding = 0;      // reports asked for and not yet taken
  std::string Partial;      // the start of a report that has not ended
  bool Skipping = false;    // inside a report too long to be one
  // What the caller's side told (telnet; SSH gives the terminal type).
  std::string TerminalType;
  std::string AcceptedCharset;  // a telnet CHARSET the client accepted
  bool CharsetPending = false;  // a telnet CHARSET request has no answer yet
  // The outcome, once decided.
  bool Decided = false;
  Charset Result = Charset::Cp437;
  std::string Reason;  // for the log: what decided it
};

// Starts the probe at `nowMicros`: answers the bytes to send the caller.
std::string StartCharsetProbe(CharsetProbe& probe, int64_t nowMicros);

// Takes bytes from the caller: position reports (asked for and
// outstanding, complete or in pieces) are consumed, and an over-long one is
// swallowed to its end; answers every other byte, in order.
std::string TakeCharsetProbeBytes(CharsetProbe& probe, std::string_view bytes);

// Decides once the evidence is in, or at the deadline with what there is;
// answers whether the probe is decided.
bool DecideCharset(CharsetProbe& probe, int64_t nowMicros);

// After the decision: the bytes that erase the probe character from the
// caller's screen and put the cursor back where it was.
std::string CharsetProbeErase(const CharsetProbe& probe);

// Whether a terminal type names a terminal of the xterm family, which
// decodes UTF-8 on today's systems.
bool TerminalTypeIsUtf8(std::string_view type);

std::string_view CharsetName(Charset charset);

}  // namespace host
