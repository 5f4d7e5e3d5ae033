// The node's lock for a door started from a drop file: the same lock file
// and flock the server's doors run under (node_lock.h), with the holder's
// host and process number written in it so that a refused door can name it.
#pragma once
#include <string>

namespace launch {

// The environment variable in which the server names the descriptor of the
// node lock its door inherits ("QUORLA_NODE_LOCK=7").
inline constexpr char NodeLockVariable[] = "QUORLA_NODE_LOCK";

// Holds node `node`'s lock in `nodeDir` for the rest of the process.
// `inherited` is the value of NodeLockVariable ("" when unset): the
// descriptor it names must be the node's lock file, open and locked (by the
// server that started the door), and is then taken as the lock; otherwise
// the lock is taken here. False with one line for the log when the node is
// in use ("... in use by process P on HOST"), the lock file cannot be had, or the
// inherited descriptor is not the node's lock.
bool HoldNodeLock(const std::string& nodeDir, int node, const std::string& inherited, std::string& error);

}  // namespace launch
