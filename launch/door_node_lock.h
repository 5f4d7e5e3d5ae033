// The node's lock for a door started from a drop file: the same lock file
// and flock the server's doors run under (node_lock.h), with the holder's
// host and process number written in it so that a refused door can name it.
#pragma once
#include <string>

namespace launch {

// Holds node `node`'s lock in `nodeDir` for the rest of the process. A
// descriptor on the lock file inherited from the server (which locked it
// before starting the door) is taken as the lock. False with one line for
// the log when the node is in use ("... in use by process P on HOST") or the lock
// file cannot be had.
bool HoldNodeLock(const std::string& nodeDir, int node, std::string& error);

}  // namespace launch
