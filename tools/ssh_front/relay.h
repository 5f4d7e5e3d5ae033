// The relay between a caller's SSH channel and the door's socketpair, in one
// event loop that never blocks. libssh takes in everything the connection
// brings, so the loop sees a hang-up at once, whatever waits; the caller's
// bytes are moved out of the channel only while the door's way has room for
// all the channel holds, and the channel's window is not widened while they
// stay there, so a caller who types faster than the door reads is held back
// by the window, as a TCP window holds a fast sender. The door's bytes are
// read only while the caller's window takes them.
#pragma once
#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ssh_front {

// The most the door's way holds: room for all a channel's window lets in,
// so that the channel is always emptied once the door has read what went
// before. The door never sees what waits here after the caller has gone.
constexpr size_t DoorWayBytes = 4 << 20;
// The caller's way: the door's bytes, as far as the caller's window takes
// them.
constexpr size_t CallerWayBytes = 4096;
// The socketpair's own send buffer toward the door (the kernel doubles it):
// what the door may still read after the caller has gone.
constexpr int DoorSendBufferBytes = 4096;
// After the door's end, how long the caller's window has to take its last
// words.
constexpr int64_t LastWordsMillis = 5000;

// Sends `note` to the door, then relays until either side ends. Never
// returns.
[[noreturn]] void RelayCaller(ssh_session session, ssh_channel channel, ssh_event event, int door, std::string note);

}  // namespace ssh_front
