// A node's lock: one lock file per node in the node directory, held with
// flock by whoever runs a caller on that node (a door the server started, a
// door a BBS started from its drop file, or the server before its door
// starts). The lock belongs to the open file, which a door process inherits,
// so it is held exactly as long as its holder lives: a node whose process
// died is free again without any clean-up.
#pragma once
#include <string>

namespace launch {

// The lock file of node `node` in `nodeDir`.
std::string NodeLockPath(const std::string& nodeDir, int node);

enum class NodeLockResult { Locked, Busy, Failed };

// Takes node `node`'s lock without waiting, making the node directory and
// the lock file as needed. Locked: `fd` holds it (closed on exec). Busy:
// someone else holds it. Failed: `reason` tells why no lock file could be
// opened.
NodeLockResult LockNode(const std::string& nodeDir, int node, int& fd, std::string& reason);

}  // namespace launch
