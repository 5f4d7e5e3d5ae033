// The server's table of nodes 1..N: which are free, which run one of its
// doors, and which another program holds (a door a BBS started on the same
// node directory). A new caller costs one lock of the lowest free node; the
// nodes held elsewhere are looked at again now and then, and whenever no
// other node is free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace serve {

enum class NodeState { Free, Door, Elsewhere };

struct NodeTable {
  std::string Directory;
  std::vector<NodeState> States;  // node n at n - 1
  int64_t NextLookElsewhere = 0;  // when the nodes held elsewhere are tried again
};

// How often nodes held by another program are looked at again.
constexpr int64_t LookElsewhereMillis = 1000;

NodeTable MakeNodeTable(const std::string& directory, int nodes);

struct NodeLock {
  int Node = 0;  // 0: none was free
  int Fd = -1;   // the locked file, closed on exec
};

// Locks the lowest free node for a door, marking it as the door's. A node
// whose lock another program holds is marked so and the next one tried.
// `reason` tells why there is none when a lock file cannot be opened.
NodeLock TakeFreeNode(NodeTable& table, int64_t now, std::string& reason);

// The node's door has ended: the node is free again.
void GiveNodeBack(NodeTable& table, int node);

// Whether a caller who logs in now may find a node: one is free, or one held
// elsewhere has been let go (looked at no more often than LookElsewhereMillis).
bool NodeMayBeFree(NodeTable& table, int64_t now);

}  // namespace serve
