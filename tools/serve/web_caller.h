// A web caller's login on its socket: what it sends goes through the web
// login, and what waits for it (a page file, the handshake's answer, the
// prompt and its echo) is written as the socket takes it.
#pragma once
#include "tools/serve/login.h"

namespace serve {

// At each wake-up of the caller's descriptor: writes what waits, or reads
// what came. LoggedIn once the name is given and all is sent; Gone once a
// page file or a refusal is sent, or the caller left (each logged, a page
// file's request excepted).
LoginStep TakeWebCaller(Caller& caller, const WebSettings& settings, int64_t nowMicros);

}  // namespace serve
