#include "tools/serve/nodes.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pc/testing/temp_dir.h"

namespace serve {
namespace {

struct NodeDir : ::testing::Test {
  pc::testing::TempDir Temp{"nodes"};
  std::string Dir = (Temp.Path / "nodes").string();  // made by the first lock
};

TEST_F(NodeDir, TakesTheLowestFreeNodeUntilNoneIsLeft) {
  std::string reason;
  NodeLock first = LockFreeNode(Dir, 3, reason);
  NodeLock second = LockFreeNode(Dir, 3, reason);
  NodeLock third = LockFreeNode(Dir, 3, reason);
  EXPECT_EQ(first.Node, 1);
  EXPECT_EQ(second.Node, 2);
  EXPECT_EQ(third.Node, 3);
  EXPECT_EQ(LockFreeNode(Dir, 3, reason).Node, 0);
  EXPECT_EQ(reason, "");
  close(second.Fd);  // the middle node's caller leaves
  NodeLock again = LockFreeNode(Dir, 3, reason);
  EXPECT_EQ(again.Node, 2);
  EXPECT_EQ(fcntl(again.Fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  for (int fd : {first.Fd, third.Fd, again.Fd}) close(fd);
}

TEST_F(NodeDir, ALockOfADeadProcessIsTakenBack) {
  std::string reason;
  NodeLock held = LockFreeNode(Dir, 2, reason);
  ASSERT_EQ(held.Node, 1);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t door = fork();
  if (door == 0) {  // the door: inherits node 1's lock, then node 2's, and dies
    NodeLock second = LockFreeNode(Dir, 2, reason);
    (void)!write(ready[1], &second.Node, sizeof second.Node);
    pause();
    _exit(0);
  }
  close(held.Fd);  // only the door holds node 1 now
  int taken = 0;
  ASSERT_EQ(read(ready[0], &taken, sizeof taken), static_cast<ssize_t>(sizeof taken));
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(LockFreeNode(Dir, 2, reason).Node, 0);
  kill(door, SIGKILL);
  waitpid(door, nullptr, 0);
  NodeLock back = LockFreeNode(Dir, 2, reason);
  EXPECT_EQ(back.Node, 1);
  close(back.Fd);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(NodeDir, ADirectoryThatCannotBeMadeIsAReason) {
  std::string reason;
  EXPECT_EQ(LockFreeNode("/proc/none/nodes", 2, reason).Node, 0);
  EXPECT_NE(reason.find("cannot make /proc/none/nodes"), std::string::npos) << reason;
}

}  // namespace
}  // namespace serve
