// What every kind's login shares: the reading of a caller's bytes within
// the login's bounds, peek-parse-take for a handshake whose reader is
// given all its bytes so far, the login deadline, and the PROXY header
// phase before the kind's own.
#pragma once
#include <sys/types.h>

#include <string>

#include "tools/serve/caller.h"

namespace serve {

// Logs that the caller is gone, and why.
LoginStep Gone(const Caller& caller, const std::string& why);

// One read of the caller's bytes: -1 when none is there now, 0 when the
// caller left or sent too much (`gone` says so, logged).
ssize_t ReadLogin(Caller& caller, char* bytes, LoginStep& gone);

// A handshake read by peeking: `Seen` is the bytes taken so far and those
// peeked at after them (empty when nothing came).
struct Peeked {
  bool Left = false;   // the caller left
  bool Plain = false;  // a descriptor that cannot be peeked at: what was read is taken
  std::string Seen;
};
// Peeks at most `room` bytes after those `taken`.
Peeked PeekHandshake(Caller& caller, const std::string& taken, size_t room);
// Takes the seen bytes up to `used` off the socket, after those `taken`
// before, and appends them to `taken`: what the caller sent after them
// stays there for the next phase, in order. False when the caller left.
bool TakeHandshake(Caller& caller, std::string& taken, const Peeked& peeked, size_t used);

int64_t LoginDeadline(const Caller& caller);
LoginStep NoTimeUp(Caller& caller, const ServeContext& context, int64_t now);
std::string NoWords(const Caller& caller);

// The PROXY header of a caller from a trusted load balancer: Moved with its
// address once read (an empty Host: the connection's own peer counts).
LoginStep TakeProxyHeader(Caller& caller);

}  // namespace serve
