// The relay between a caller's SSH channel and the door's socketpair, in one
// event loop that never blocks. Each way has one bounded buffer: the
// caller's bytes are read from the channel only while the door's side has
// room, so a caller who types faster than the door reads is held back by
// the channel's window, as a TCP window holds a fast sender; the door's
// bytes are read only while the caller's window takes them. The loop
// watches the connection all the while, so a hang-up ends the relay (and
// closes the door's line) at once, whatever waits in either buffer.
#pragma once
#include <libssh/libssh.h>

#include <cstddef>
#include <string>

namespace ssh_front {

// The most each way holds, and what the socketpair's own send buffer toward
// the door is asked to be (the kernel doubles it): what the door still
// reads after the caller has gone.
constexpr size_t RelayBytes = 4096;
constexpr int DoorSendBufferBytes = 4096;
// After the door's end, how long the caller's window has to take its last
// words.
constexpr int64_t LastWordsMillis = 5000;

// Sends `note` to the door, then relays until either side ends. Never
// returns.
[[noreturn]] void RelayCaller(ssh_session session, ssh_channel channel, ssh_event event, int door, std::string note);

}  // namespace ssh_front
