// One handshake the front makes with itself before it takes a caller: the
// crypto library fills its tables of methods and its key and cipher
// contexts' caches at their first use, so done once here those pages are
// shared by every caller's process, not written again in each.
#pragma once
#include <libssh/server.h>

namespace ssh_front {

// A key exchange over a socketpair between `bind` and a libssh client in a
// child process; bounded in time, and a failure only leaves the tables cold.
void WarmUpHandshake(ssh_bind bind);

}  // namespace ssh_front
