// Short texts to a caller, and the closing that lets what it is owed
// arrive: the words are written as the socket takes them, the write side
// is shut, and what the caller still sends is read and dropped for a
// moment before the close. Closed at once with bytes unread, the
// connection would end in a reset, which throws away what the caller has
// not read yet (the end of a page file, the last line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace serve {

// Bytes still owed to a caller, from `Sent` on: its own words, or a text
// the server keeps once and shares with every caller it sends it to (a page
// file's whole response), so that no caller holds a copy of its own.
struct Owed {
  std::shared_ptr<const std::string> Text;
  size_t Sent = 0;

  Owed() = default;
  Owed(std::string words);  // the caller's own words
  Owed(const char* words) : Owed(std::string(words)) {}
  explicit Owed(std::shared_ptr<const std::string> shared) : Text(std::move(shared)) {}
  std::string_view Rest() const { return Text ? std::string_view(*Text).substr(Sent) : std::string_view(); }
  bool Empty() const { return Rest().empty(); }
};

// A caller's closing.
struct Closing {
  Owed Waiting;  // still to be written before the close
  bool Shut = false;    // written: the write side is shut, the caller's bytes are read and dropped
  size_t Drained = 0;
  int64_t Until = 0;    // closed at this time whatever comes
};

constexpr const char* AllBusy = "All nodes are busy; please call again later.\r\n";

// How long a closing caller's connection lingers after its words are
// written, and how much of what it sends meanwhile is read.
constexpr int64_t LingerMillis = 2000;
constexpr size_t MaxLingerBytes = 64 * 1024;

// Writes all of `text` that the socket takes now: a partial write goes
// on, an interrupted one is tried again. The texts are short, and a caller
// who does not take them now is leaving.
void Send(int fd, std::string_view text);

// Closes a connection at once so that what was sent last still arrives as
// far as can be (for a caller the server keeps no room for).
void Hang(int fd);

// Sends the line and closes the connection at once.
void HangUpWith(int fd, std::string_view line);

// Moves a closing caller on: writes what waits, shuts the write side once
// all is out, then reads and drops. True when the connection is to be
// closed now: the caller closed, the bound was read, or time is up.
bool StepClosing(Closing& closing, int fd, int64_t now);

// Whether the closing caller waits to write (else to read).
inline bool ClosingWrites(const Closing& closing) { return !closing.Waiting.Empty(); }

}  // namespace serve
