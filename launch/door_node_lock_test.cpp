/*
 * Checks HoldNodeLock when it takes the lock itself, when it is given the server's descriptor, and
 * when that descriptor is the wrong one. An flock belongs to the open file and not to the process,
 * so a single process can play the server, the holder and a second door. Each test has its own
 * directory, which keeps their locks apart.
 */
#include "launch/door_node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/host_name.h"
#include "launch/node_lock.h"
#include "pc/testing/temp_dir.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing record shows up as a failed
// comparison.
std::string Contents(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

TEST(DoorNodeLockTest, TakenHereItNamesItsHolderToTheNextDoor) {
  pc::testing::TempDir temp("lock");
  // The test does not make this directory itself, so taking the first lock has to.
  const std::string nodes = temp.Path.string() + "/nodes";
  std::string error;
  ASSERT_TRUE(launch::HoldNodeLock(nodes, 2, "", error)) << error;
  const std::string path = launch::NodeLockPath(nodes, 2);
  EXPECT_EQ(Contents(path), host::HostName() + " " + std::to_string(getpid()) + "\n");
  // Refused although the process is the same: the lock file is opened anew, and the first call's
  // descriptor is still open and holds the lock.
  EXPECT_FALSE(launch::HoldNodeLock(nodes, 2, "", error));
  EXPECT_EQ(error, "node 2 is in use by process " + std::to_string(getpid()) + " on " + host::HostName() + " (" +
                       path + "): not started");
  EXPECT_TRUE(launch::HoldNodeLock(nodes, 3, "", error)) << error;
}

// The server's lock, named by its descriptor: taken as it is, and kept from
// the programs the door starts.
TEST(DoorNodeLockTest, TheServersLockIsTakenByItsDescriptor) {
  pc::testing::TempDir temp("lock");
  const std::string nodes = temp.Path.string();
  int server = -1;
  std::string error;
  ASSERT_EQ(launch::LockNode(nodes, 4, server, error), launch::NodeLockResult::Locked);
  // Clears close-on-exec, as for a descriptor a door is to inherit. Otherwise the check below
  // could pass without HoldNodeLock setting the flag.
  fcntl(server, F_SETFD, 0);
  ASSERT_TRUE(launch::HoldNodeLock(nodes, 4, std::to_string(server), error)) << error;
  EXPECT_EQ(fcntl(server, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(Contents(launch::NodeLockPath(nodes, 4)), host::HostName() + " " + std::to_string(getpid()) + "\n");
  close(server);
}

TEST(DoorNodeLockTest, ADescriptorThatIsNotTheNodesLockIsRefused) {
  pc::testing::TempDir temp("lock");
  const std::string nodes = temp.Path.string();
  const std::string path = launch::NodeLockPath(nodes, 1);
  int holder = -1;
  std::string error;
  ASSERT_EQ(launch::LockNode(nodes, 1, holder, error), launch::NodeLockResult::Locked);
  // Open for reading and writing, so it passes the check on access mode and it is flock that
  // refuses it.
  const int unlocked = open(path.c_str(), O_RDWR | O_CLOEXEC);  // the file, but another holds its lock
  const int other = open(nodes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int closed = dup(other);
  close(closed);
  // The rows follow the order of the checks: a number, open, the same file, holding the lock.
  const struct {
    std::string Value, Error;
  } cases[] = {
      {"x7", "QUORLA_NODE_LOCK=x7: not a descriptor number"},
      {"-1", "QUORLA_NODE_LOCK=-1: not a descriptor number"},
      {std::to_string(closed), "QUORLA_NODE_LOCK=" + std::to_string(closed) + ": the descriptor is not open"},
      {std::to_string(other), "QUORLA_NODE_LOCK=" + std::to_string(other) + ": the descriptor is not open on " + path},
      {std::to_string(unlocked),
       "QUORLA_NODE_LOCK=" + std::to_string(unlocked) + ": the descriptor does not hold the lock of " + path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_FALSE(launch::HoldNodeLock(nodes, 1, c.Value, error));
    EXPECT_EQ(error, c.Error);
  }
  // The holder must stay open until here, or the unlocked descriptor would get the lock and be
  // accepted.
  for (int fd : {holder, unlocked, other}) close(fd);
}

}  // namespace
