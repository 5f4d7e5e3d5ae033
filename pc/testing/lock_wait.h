// For tests of processes that share a locked file.
#pragma once
#include <sys/types.h>

namespace pc::testing {

// Waits (bounded) until /proc/locks shows `pid` blocked on a flock.
bool SeenWaitingForLock(pid_t pid);

}  // namespace pc::testing
