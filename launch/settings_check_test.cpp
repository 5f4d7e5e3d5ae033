/*
 * Runs the settings check on real directory trees and compares the whole list of problems, so an
 * extra line fails a test as surely as a missing one. The first test expects silence and exit code
 * 0. The second rewrites one tree's settings file for each fault, then breaks a node directory and
 * the door program in turn, undoing each change before the next.
 */
#include "launch/settings_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "launch/test_door_tree.h"

namespace {

using launch_testing::DoorTree;
using launch_testing::WriteText;

TEST(SettingsCheckTest, ASoundTreeIsAllWell) {
  DoorTree tree("log = door.log\nsysop_socket_directory = run\n");
  EXPECT_EQ(launch::CheckSettings(tree.Config, "/bin/true"), std::vector<std::string>{});
  EXPECT_EQ(launch::CheckSettingsFile(tree.Config, "/bin/true"), 0);
}

// One line per problem, naming the path and the key; the node directory's
// own directories are judged as the door and the server judge them.
TEST(SettingsCheckTest, EachProblemIsOneLine) {
  // The tree starts with a script without the execute bit, one node directory and a directory
  // where a log is expected; the cases below point keys at them.
  DoorTree tree;
  const std::string dir = tree.Dir;
  WriteText(dir + "/hook.sh", "#!/bin/sh\n");
  mkdir((dir + "/nodes").c_str(), 0700);
  mkdir((dir + "/nodes/3").c_str(), 0700);
  mkdir((dir + "/logs").c_str(), 0700);
  const struct {
    std::string Settings, Problem;
  } cases[] = {
      {"area = none", dir + "/none: area cannot be used: No such file or directory"},
      {"order_hook = hook.sh", dir + "/hook.sh: order_hook cannot be run: Permission denied"},
      {"log = logs", dir + "/logs: log cannot be appended to: Is a directory"},
      {"unfiled_directory = no/such", dir + "/no/such: unfiled_directory is missing and cannot be made: No such file or directory"},
      {"prompt = " + std::string(101, 'x'), tree.Config + ":1: prompt: longer than 100 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings);
    // Each case replaces the whole file, so just one fault is present at a time and the other keys
    // keep their defaults.
    WriteText(tree.Config, c.Settings + "\n");
    EXPECT_EQ(launch::CheckSettings(tree.Config, "/bin/true"), std::vector<std::string>{c.Problem});
  }
  WriteText(tree.Config, "");
  // chmod is used because the umask could strip the group's write bit from a mode given to mkdir.
  chmod((dir + "/nodes/3").c_str(), 0775);
  EXPECT_EQ(launch::CheckSettings(tree.Config, "/bin/true"),
            std::vector<std::string>{dir + "/nodes/3 may be written by other users: refusing to use it"});
  chmod((dir + "/nodes/3").c_str(), 0700);
  // The script that failed as an order hook now fails as the door program, which shows the same
  // check under its other name.
  EXPECT_EQ(launch::CheckSettings(tree.Config, dir + "/hook.sh"),
            std::vector<std::string>{dir + "/hook.sh: the door program cannot be run: Permission denied"});
}

}  // namespace
