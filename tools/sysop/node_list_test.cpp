#include "tools/sysop/node_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/host_name.h"
#include "launch/node_lock.h"

namespace sysop {
namespace {

TEST(NodeList, FieldsOfTheDoorsStatusAndTheTable) {
  const std::string status =
      R"({"node":12,"caller":"Ann \"A\" \\ B\u001b","via":"telnet","since":"2026-12-25T07:40:00Z",)"
      R"("since_epoch":0,"minutes_left":-1,"doing":"chat","pid":77,"host":"door2"})";
  EXPECT_EQ(JsonField(status, "node"), "12");
  EXPECT_EQ(JsonField(status, "caller"), "Ann \"A\" \\ B?");  // no control byte reaches the terminal
  EXPECT_EQ(JsonField(status, "pid"), "77");
  EXPECT_EQ(JsonField(status, "absent"), "");
  const std::string table = NodeTable({status});
  EXPECT_EQ(table.substr(0, table.find('\n')),
            "NODE HOST         CALLER                   VIA      SINCE            LEFT  DOING");
  EXPECT_NE(table.find("\n12   door2        Ann \"A\" \\ B?             telnet   "), std::string::npos) << table;
  EXPECT_TRUE(table.ends_with(" -     chat\n")) << table;
}

// A node directory shared by several hosts: a record counts while its node's
// lock is held by the process on the host the record names.
TEST(NodeList, ARecordCountsWhileItsWriterHoldsTheNodesLock) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "node_list_records";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto record = [](int node, const std::string& host, long pid) {
    return "{\"node\":" + std::to_string(node) + ",\"caller\":\"C" + std::to_string(node) + "\",\"pid\":" +
           std::to_string(pid) + ",\"host\":\"" + host + "\"}";
  };
  auto place = [&](int node, const std::string& text, const std::string& holder, bool lock) {
    std::filesystem::create_directories(dir / std::to_string(node));
    std::ofstream(dir / std::to_string(node) / launch::NodeStatusName) << text << "\n";
    std::ofstream(launch::NodeLockPath(dir.string(), node)) << holder;
    if (!lock) return -1;
    const int fd = open(launch::NodeLockPath(dir.string(), node).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  };
  struct Case {
    int Node;
    std::string Record, Holder;
    bool Locked, Listed;
  } cases[] = {
      {1, record(1, "door2", 4242), "door2 4242\n", true, true},   // another host's live door
      {2, record(2, "door2", 4243), "door2 4243\n", false, false},  // its door was killed: the lock is free
      {3, record(3, "door1", 4244), "door3 4244\n", true, false},   // the same pid, another host's lock
      {4, record(4, "door1", 4245), "door1 9999\n", true, false},   // a new door on the node, no record yet
      {5, record(5, host::HostName(), 4246), "4246\n", true, true},  // a lock record of the pid alone
      {6, "not a record", "door1 4247\n", true, false},
      {7, "{\"node\":7,\"caller\":\"\x1b[2J\",\"pid\":4248,\"host\":\"door1\"}", "door1 4248\n", true,
       false},  // a raw control byte would reach the terminal
  };
  std::vector<int> held;
  for (const Case& c : cases) held.push_back(place(c.Node, c.Record, c.Holder, c.Locked));
  std::vector<std::string> expected;
  for (const Case& c : cases)
    if (c.Listed) expected.push_back(c.Record);
  EXPECT_EQ(LiveNodeRecords(dir.string()), expected);
  for (const int fd : held)
    if (fd >= 0) close(fd);
  EXPECT_TRUE(LiveNodeRecords(dir.string()).empty());
  EXPECT_TRUE(LiveNodeRecords((dir / "missing").string()).empty());
}

}  // namespace
}  // namespace sysop
