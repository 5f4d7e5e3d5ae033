// A WebSocket on a line, for callers from a web browser: the door server has
// done the handshake and handed over the socket between two frames. The
// caller's masked binary frames become the line's bytes; what the door sends
// goes out in binary frames, one per write; pings are answered, and the line
// sends one of its own when it has been quiet a while. A close frame, a
// protocol fault, the socket's end or pings long unanswered are a lost
// carrier; the door's end of the line sends a close frame of its own.
#pragma once
#include "pc/line.h"

namespace host {

// Seconds of quiet after which the line pings the caller, and pings without
// any answer after which the caller counts as gone.
constexpr int WebSocketPingSeconds = 30;
constexpr int WebSocketUnansweredPings = 3;

// Wraps a back end (a socket line) in the WebSocket; filters such as UTF-8
// then go on the wrapped line as on any other.
pc::Line WebSocketLine(pc::Line socket);

}  // namespace host
