/*
 * Runs PrepareDoor inside the test process and checks what it hands the door, or the exit code and
 * log line of a refused start. Prepare turns string lists into argv and envp, and DoorTree
 * supplies the settings and drop files. A successful drop-file start moves the whole process into
 * the node's directory, so paths used after it must be absolute.
 */
#include "launch/launch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "launch/door_node_lock.h"
#include "launch/settings_check.h"
#include "launch/test_door_tree.h"

namespace {

using launch_testing::DoorTree;
using launch_testing::ModeOf;

struct Prepared {
  bool Run = false;
  int Code = -1;
  launch::DoorLaunch Door;
};

Prepared Prepare(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
  // Done before the pointers are taken, as an insert moves the strings argv would point at.
  arguments.insert(arguments.begin(), "quorla");
  std::vector<char*> argv, envp;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  Prepared made;
  made.Run = launch::PrepareDoor(static_cast<int>(arguments.size()), argv.data(), envp.data(), made.Door, made.Code);
  // Argv and Envp point into Door's own strings. Moving the vectors leaves those strings in place,
  // while a copy of Door would still point into its source.
  return made;
}

bool Has(const std::vector<std::string>& environment, const std::string& entry) {
  return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

// Under umask 002 the check passes and the door then takes the node directory
// it made itself: made 0700, whatever the umask.
TEST(LaunchTest, TheDropFileFormBuildsTheNodeAndHandsTheDoorItsSettings) {
  DoorTree tree("order_hook = hook.sh\nunfiled_directory = unfiled\nlock_wait_seconds = 30\norders_per_call = 7\n");
  launch_testing::WriteText(tree.Dir + "/hook.sh", "#!/bin/sh\n");
  chmod((tree.Dir + "/hook.sh").c_str(), 0755);
  umask(002);
  EXPECT_EQ(launch::CheckSettings(tree.Config, "/bin/true"), std::vector<std::string>{});

  Prepared door = Prepare({"--dropfile", tree.DropFile(2), "--config", tree.Config},
                          {"PATH=/usr/bin", "QUORLA_CONSOLE_COPY=yes"});
  ASSERT_TRUE(door.Run);
  EXPECT_EQ(ModeOf(tree.Nodes + "/2"), 0700u);
  // PrepareDoor changes into the node's directory, which is what makes SYSTEM=. name the node's
  // records.
  EXPECT_EQ(std::filesystem::current_path(), tree.Nodes + "/2");
  EXPECT_TRUE(std::filesystem::exists(tree.Nodes + "/2/CONFIG.2"));
  // The drop-file options are gone: the program name and node number, with the closing null, make
  // the three pointers checked below.
  EXPECT_EQ(door.Door.Arguments, (std::vector<std::string>{"quorla", "2"}));
  const std::vector<std::string>& environment = door.Door.Environment;
  EXPECT_TRUE(Has(environment, "PATH=/usr/bin"));
  EXPECT_TRUE(Has(environment, "SYSTEM=."));
  EXPECT_TRUE(Has(environment, "QUORLA_CONSOLE_COPY=no"));  // the file's, over the caller's environment
  EXPECT_TRUE(Has(environment, "QUORLA_ORDER_HOOK=" + tree.Dir + "/hook.sh"));
  EXPECT_TRUE(Has(environment, "QUORLA_UNFILED_DIR=" + tree.Dir + "/unfiled"));
  EXPECT_TRUE(Has(environment, "QUORLA_LOCK_WAIT_SECONDS=30"));
  EXPECT_TRUE(Has(environment, "QUORLA_ORDERS_PER_CALL=7"));
  EXPECT_EQ(door.Door.Argv.size(), 3u);
  EXPECT_EQ(door.Door.Envp.back(), nullptr);
}

// A lone --dropfile lacks its value and is refused while the command line is parsed. The node-file
// form sets no variables, so SYSTEM=/bbs must come through unchanged.
TEST(LaunchTest, TheOtherFormsEndOrPassThrough) {
  Prepared help = Prepare({"--help"});
  EXPECT_FALSE(help.Run);
  EXPECT_EQ(help.Code, 0);
  Prepared bad = Prepare({"--dropfile"});
  EXPECT_FALSE(bad.Run);
  EXPECT_EQ(bad.Code, 2);
  Prepared node = Prepare({"7"}, {"SYSTEM=/bbs"});
  ASSERT_TRUE(node.Run);
  EXPECT_EQ(node.Door.Arguments, (std::vector<std::string>{"quorla", "7"}));
  EXPECT_EQ(node.Door.Environment, std::vector<std::string>{"SYSTEM=/bbs"});
}

// Each refusal ends the start with 2 before any of the node's records is
// written; each case has a node of its own, as a refused start may keep the
// lock it took until the process ends.
TEST(LaunchTest, RefusalsEndWithTwoAndWriteNothing) {
  DoorTree tree;
  mkdir(tree.Nodes.c_str(), 0700);
  mkdir((tree.Nodes + "/3").c_str(), 0700);
  // chmod is not cut by the umask: mkdir with 0770 under 022 would give 0750, without the group
  // write this case needs.
  chmod((tree.Nodes + "/3").c_str(), 0770);
  ASSERT_EQ(symlink(tree.Dir.c_str(), (tree.Nodes + "/4").c_str()), 0);
  std::string reason;
  // flock belongs to the open file, not the process, so the second open inside Prepare is turned
  // away although this same process holds the lock; hence getpid() in the expected text.
  ASSERT_TRUE(launch::HoldNodeLock(tree.Nodes, 5, "", reason)) << reason;
  const struct {
    const char* Name;
    int Node;
    std::vector<std::string> Environment;
    std::string Logged;
  } cases[] = {
      {"a node directory others may write in", 3, {}, tree.Nodes + "/3 may be written by other users"},
      {"a link in place of the node directory", 4, {}, tree.Nodes + "/4 is not a real directory"},
      {"a node in use", 5, {}, "node 5 is in use by process " + std::to_string(getpid())},
      {"a lock descriptor that is not the node's lock", 6, {"QUORLA_NODE_LOCK=0"},
       "QUORLA_NODE_LOCK=0: the descriptor is not open on " + tree.Nodes + "/node6.lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::internal::CaptureStderr();
    Prepared door = Prepare({"--dropfile", tree.DropFile(c.Node), "--config", tree.Config}, c.Environment);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.Logged), std::string::npos) << c.Logged;
    EXPECT_FALSE(door.Run);
    EXPECT_EQ(door.Code, 2);
    // For node 4 this path runs through the link, so a record written into tree.Dir that way would
    // be found too.
    EXPECT_FALSE(std::filesystem::exists(tree.Nodes + "/" + std::to_string(c.Node) + "/CONFIG." + std::to_string(c.Node)));
  }
  Prepared missing = Prepare({"--dropfile", tree.Dir + "/none.sys", "--config", tree.Config});
  EXPECT_EQ(missing.Code, 2);
}

}  // namespace
