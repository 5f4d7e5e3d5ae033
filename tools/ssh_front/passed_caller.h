// An SSH caller handed from the server to the front program: one message on
// a SOCK_SEQPACKET socketpair made when the server starts the front,
// carrying as SCM_RIGHTS the caller's connection and the front's end of the
// socketpair to the server (and through it the door).
#pragma once
#include <string>

namespace ssh_front {

// Hands the two descriptors over without waiting (the caller's copies stay
// the caller's to close). False with errno when the front cannot take them
// now: EPIPE or ECONNRESET when it has ended, EAGAIN when its queue is full.
bool PassCaller(int callers, int connection, int door);

// Waits for the next caller: true with both descriptors (close-on-exec);
// false once the server has closed its end. A message that is not a caller
// (descriptors missing, or more than two) is dropped with whatever it held.
bool TakeCaller(int callers, int& connection, int& door);

}  // namespace ssh_front
