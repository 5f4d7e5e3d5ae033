// The accept loop of a listening socket, for the door server's listeners
// and the sysop socket alike.
#pragma once
#include <functional>

namespace host {

// Takes every connection waiting on `listener` (each non-blocking and
// closed on exec) and hands it to `take`. False when descriptors or memory
// ran out (errno says which): the listener would be ready again at once,
// so its owner stops accepting for a moment.
bool AcceptWaiting(int listener, const std::function<void(int fd)>& take);

}  // namespace host
