// A node's lock: one lock file per node in the node directory, held with
// flock by whoever runs a caller on that node (a door the server started, a
// door a BBS started from its drop file, or the server before its door
// starts). The lock belongs to the open file, which a door process inherits,
// so it is held exactly as long as its holder lives: a node whose process
// died is free again without any clean-up. The door servers behind one
// balancer may share one node directory on a cluster file system whose
// client carries flock across hosts: a lock is then held against every host,
// and the holder's record names its host beside its process, so that a
// process number is never read as one of this host's.
#pragma once
#include <string>
#include <string_view>

namespace launch {

// The name of a node's status record in its own directory under the node
// directory (nodeDir/<n>/status.json), which its door keeps while it runs.
inline constexpr char NodeStatusName[] = "status.json";

// The lock file of node `node` in `nodeDir`.
std::string NodeLockPath(const std::string& nodeDir, int node);

enum class NodeLockResult { Locked, Busy, Failed };

// Takes node `node`'s lock without waiting, making the node directory and
// the lock file as needed. Locked: `fd` holds it (closed on exec). Busy:
// someone else holds it. Failed: `reason` tells why no lock file could be
// opened.
NodeLockResult LockNode(const std::string& nodeDir, int node, int& fd, std::string& reason);

// Who holds a lock, as its lock file says: "HOST PID\n". An older record of
// the process number alone reads with an empty Host.
struct NodeHolder {
  std::string Host;
  unsigned long Pid = 0;
};

// The record for this process on this host.
std::string NodeHolderText();
// False when the text is no holder record.
bool ParseNodeHolder(std::string_view text, NodeHolder& holder);
bool ReadNodeHolder(const std::string& path, NodeHolder& holder);

enum class NodeLockProbe { Held, Free, Unknown };

// Whether someone holds node `node`'s lock now, by a shared lock taken and
// let go at once (another host's lock counts as this host's does); Unknown
// when the lock file cannot be opened (missing, or another user's).
NodeLockProbe ProbeNodeLock(const std::string& nodeDir, int node);

}  // namespace launch
