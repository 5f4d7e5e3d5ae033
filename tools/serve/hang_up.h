// Short texts to a caller, and the closing that lets what it is owed
// arrive: the words are written as the socket takes them, the write side
// is shut, and what the caller still sends is read and dropped for a
// moment before the close. Closed at once with bytes unread, the
// connection would end in a reset, which throws away what the caller has
// not read yet (the end of a page file, the last line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>


namespace serve {

// A caller's closing.
struct Closing {
  std::string Waiting;  // still to be written before the close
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
void Send(int fd, const std::string& text);

// Closes a connection at once so that what was sent last still arrives as
// far as can be (for a caller the server keeps no room for).
void Hang(int fd);

// Sends the line and closes the connection at once.
void HangUpWith(int fd, const std::string& line);

// Moves a closing caller on: writes what waits, shuts the write side once
// all is out, then reads and drops. True when the connection is to be
// closed now: the caller closed, the bound was read, or time is up.
bool StepClosing(Closing& closing, int fd, int64_t now);

// Whether the closing caller waits to write (else to read).
inline bool ClosingWrites(const Closing& closing) { return !closing.Waiting.empty(); }

}  // namespace serve
