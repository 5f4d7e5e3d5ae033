/*
 * Runs the node table against real lock files in a temporary directory. A lock taken directly
 * through LockNode plays the other program, and closing its descriptor plays that program's end.
 * Time is passed in as plain numbers, so the tests step over the waiting time without sleeping.
 */
#include "tools/serve/nodes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "launch/node_lock.h"
#include "pc/testing/temp_dir.h"

namespace serve {
namespace {

struct NodeDir : ::testing::Test {
  pc::testing::TempDir Temp{"nodes"};
  std::string Dir = (Temp.Path / "nodes").string();  // made by the first lock

  // Holds node `node`'s lock as another program would.
  int HoldElsewhere(int node) {
    // The lock lasts until the returned descriptor is closed, and meanwhile the table's own
    // attempt on the node is Busy, although both come from one process.
    int fd = -1;
    std::string reason;
    EXPECT_EQ(launch::LockNode(Dir, node, fd, reason), launch::NodeLockResult::Locked) << reason;
    return fd;
  }
};

TEST_F(NodeDir, TakesTheLowestFreeNodeAndGetsItBackWhenItsDoorEnds) {
  NodeTable table = MakeNodeTable(Dir, 3);
  std::string reason;
  NodeLock taken[3];
  for (int n = 0; n < 3; ++n) {
    taken[n] = TakeFreeNode(table, 0, reason);
    EXPECT_EQ(taken[n].Node, n + 1);
  }
  // Without close-on-exec, a program started later would inherit the descriptor and keep the node
  // locked.
  EXPECT_EQ(fcntl(taken[0].Fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_FALSE(NodeMayBeFree(table, 0));
  EXPECT_EQ(TakeFreeNode(table, 0, reason).Node, 0);
  // A full table is no failure, so no reason is given.
  EXPECT_EQ(reason, "");
  // The descriptor is closed before the node is given back; in the other order a new attempt could
  // find the lock still held and mark the node Elsewhere.
  close(taken[1].Fd);  // the middle node's door ends and is reaped
  GiveNodeBack(table, 2);
  EXPECT_TRUE(NodeMayBeFree(table, 0));
  NodeLock again = TakeFreeNode(table, 0, reason);
  EXPECT_EQ(again.Node, 2);
  for (int fd : {taken[0].Fd, taken[2].Fd, again.Fd}) close(fd);
}

TEST_F(NodeDir, ANodeHeldElsewhereIsSkippedAndLookedAtAgainLater) {
  NodeTable table = MakeNodeTable(Dir, 3);
  const int bbsDoor = HoldElsewhere(1);
  std::string reason;
  NodeLock first = TakeFreeNode(table, 0, reason);
  EXPECT_EQ(first.Node, 2);
  EXPECT_EQ(table.States[0], NodeState::Elsewhere);
  close(bbsDoor);  // the BBS's door ends; the table does not know yet
  // The first call, at 0, set the next look to 1000. At 1 node 3 is still free, so nothing forces
  // an earlier look and node 1 stays marked.
  NodeLock second = TakeFreeNode(table, 1, reason);
  EXPECT_EQ(second.Node, 3) << "looked again before its time";
  EXPECT_FALSE(NodeMayBeFree(table, 1)) << "looked again before its time";
  EXPECT_TRUE(NodeMayBeFree(table, LookElsewhereMillis));  // node 1 found free
  NodeLock third = TakeFreeNode(table, LookElsewhereMillis, reason);
  EXPECT_EQ(third.Node, 1);
  for (int fd : {first.Fd, second.Fd, third.Fd}) close(fd);
}

TEST_F(NodeDir, WhenNoOtherIsFreeNodesHeldElsewhereAreTriedAtOnce) {
  NodeTable table = MakeNodeTable(Dir, 1);
  const int bbsDoor = HoldElsewhere(1);
  std::string reason;
  EXPECT_EQ(TakeFreeNode(table, 0, reason).Node, 0);
  close(bbsDoor);
  // Time 1 is before the next look at 1000, but the only node is Elsewhere, so TakeFreeNode looks
  // anyway.
  NodeLock taken = TakeFreeNode(table, 1, reason);
  EXPECT_EQ(taken.Node, 1);
  close(taken.Fd);
}

TEST_F(NodeDir, ADirectoryThatCannotBeMadeIsAReason) {
  // No directory can be made under /proc, so the very first lock fails.
  NodeTable table = MakeNodeTable("/proc/none/nodes", 2);
  std::string reason;
  EXPECT_EQ(TakeFreeNode(table, 0, reason).Node, 0);
  EXPECT_NE(reason.find("cannot make /proc/none/nodes"), std::string::npos) << reason;
}

}  // namespace
}  // namespace serve
