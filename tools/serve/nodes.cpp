// The server's node table over the nodes' locks.
#include "tools/serve/nodes.h"

#include <unistd.h>

#include <algorithm>

#include "launch/node_lock.h"

namespace serve {
namespace {

bool AnyIn(const NodeTable& table, NodeState state) {
  return std::find(table.States.begin(), table.States.end(), state) != table.States.end();
}

// Locks `node` when nobody holds it; marks it held elsewhere when someone does.
launch::NodeLockResult TryNode(NodeTable& table, int node, int& fd, std::string& reason) {
  // On Locked the caller owns `fd` and sets the node's state itself. Failed leaves the state
  // unchanged.
  const launch::NodeLockResult result = launch::LockNode(table.Directory, node, fd, reason);
  if (result == launch::NodeLockResult::Busy) table.States[node - 1] = NodeState::Elsewhere;
  return result;
}

// Frees, in the table, the nodes held elsewhere whose lock is free now.
void LookElsewhere(NodeTable& table, int64_t now) {
  // Set on every look, including one forced by a full table: a look at 5 puts the next timed one
  // at 1005.
  table.NextLookElsewhere = now + LookElsewhereMillis;
  std::string reason;
  for (size_t i = 0; i < table.States.size(); ++i) {
    if (table.States[i] != NodeState::Elsewhere) continue;
    int fd = -1;
    // Taking the lock is the test of whether it is free, and closing it lets it go again. A node
    // still held is simply marked Elsewhere once more.
    if (TryNode(table, static_cast<int>(i + 1), fd, reason) == launch::NodeLockResult::Locked) {
      close(fd);
      table.States[i] = NodeState::Free;
    }
  }
}

}  // namespace

NodeTable MakeNodeTable(const std::string& directory, int nodes) {
  return {directory, std::vector<NodeState>(static_cast<size_t>(nodes), NodeState::Free), 0};
}

NodeLock TakeFreeNode(NodeTable& table, int64_t now, std::string& reason) {
  // With no node free the waiting time is ignored, so a caller is not turned away on old
  // knowledge.
  if (now >= table.NextLookElsewhere || !AnyIn(table, NodeState::Free)) LookElsewhere(table, now);
  for (size_t i = 0; i < table.States.size(); ++i) {
    if (table.States[i] != NodeState::Free) continue;
    const int node = static_cast<int>(i + 1);
    int fd = -1;
    // The table can be behind the locks, so a node marked Free may prove Busy; the loop then goes
    // on to the next. Failed ends the search at once with `reason` filled.
    switch (TryNode(table, node, fd, reason)) {
      case launch::NodeLockResult::Locked: table.States[i] = NodeState::Door; return {node, fd};
      case launch::NodeLockResult::Busy: break;
      case launch::NodeLockResult::Failed: return {};
    }
  }
  return {};
}

void GiveNodeBack(NodeTable& table, int node) {
  // Node 0, the answer when none was taken, falls outside the range and is ignored. Only the table
  // changes here; the lock itself goes with its descriptor.
  if (node >= 1 && node <= static_cast<int>(table.States.size())) table.States[node - 1] = NodeState::Free;
}

bool NodeMayBeFree(NodeTable& table, int64_t now) {
  if (AnyIn(table, NodeState::Free)) return true;
  // Unlike TakeFreeNode, this keeps to the waiting time even when nothing is free, so frequent
  // calls do not try the locks each time.
  if (now >= table.NextLookElsewhere && AnyIn(table, NodeState::Elsewhere)) LookElsewhere(table, now);
  return AnyIn(table, NodeState::Free);
}

}  // namespace serve
