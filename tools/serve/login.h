// What every kind's login shares: the reading of a caller's bytes within
// the login's bounds, peek-parse-take for a handshake whose reader is
// given all its bytes so far, the login deadline, and the PROXY header
// phase before the kind's own.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

#include "tools/serve/caller.h"

namespace serve {

// Logs that the caller is gone, and why.
LoginStep Gone(const Caller& caller, const std::string& why);

// One read of the caller's bytes: -1 when none is there now, 0 when the
// caller left or sent too much (`gone` says so, logged).
ssize_t ReadLogin(Caller& caller, char* bytes, LoginStep& gone);

// What a handshake's reader made of the bytes seen so far.
struct Judged {
  bool Refused = false;
  bool Complete = false;
  size_t Used = 0;     // Complete: the bytes the handshake took
  std::string Reason;  // Refused: why, for the log
};
// The log's words: "caller from PEER <Left>", "refused <Kind> from PEER: why".
struct HandshakeWords {
  const char* Left;
  const char* Kind;
};
// Peek-parse-take for a handshake whose reader is given all its bytes so
// far: peeks at most `room` bytes after those `taken`, lets `judge` read
// them all, and takes off the socket only what the handshake used (all that
// was seen while it is incomplete), appending it to `taken`: what the caller
// sent after it stays there for the next phase, in order. True once the
// handshake is complete; else `step` is the server's next (wait, or Gone).
bool TakeHandshake(Caller& caller, std::string& taken, size_t room, const HandshakeWords& words,
                   const std::function<Judged(const std::string&)>& judge, LoginStep& step);

int64_t LoginDeadline(const Caller& caller);
LoginStep NoTimeUp(Caller& caller, const ServeContext& context, int64_t now);
std::string NoWords(const Caller& caller);

// The PROXY header of a caller from a trusted load balancer: Moved with its
// address once read (an empty Host: the connection's own peer counts).
LoginStep TakeProxyHeader(Caller& caller);

}  // namespace serve
