/*
 * Runs small shell scripts through host::StartWatchedProgram and judges the watcher by its log.
 * Each test writes a script into a temporary directory and starts it with standard error pointed
 * at a log file there. The call returns before the script ends, so the file is polled until the
 * end line shows, and its text is then checked.
 */
#include "host/order_hook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "pc/testing/temp_dir.h"

namespace {

// Runs a hook script with the watcher's log (its standard error) going to a
// file, and answers the log once its end line is there.
class OrderHookTest : public ::testing::Test {
 protected:
  pc::testing::TempDir Temp{"hook"};
  std::string Path(const char* name) const { return (Temp.Path / name).string(); }

  std::string Script(const std::string& body) {
    const std::string path = Path("hook");
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Read(const std::string& path) const {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  std::string RunAndWaitForEnd(const std::string& hook, int limitSeconds, const std::string& ending) {
    const std::string log = Path("log");
    // The watcher inherits standard error when it is forked, so the file has to be in place before
    // the start. The test's own standard error can come back right after, as the watcher holds its
    // own copy.
    const int saved = dup(STDERR_FILENO);
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    host::StartWatchedProgram(hook, {}, limitSeconds);
    dup2(saved, STDERR_FILENO);
    close(saved);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Read(log).find("order hook " + hook + " " + ending) == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Read(log);
  }
};

// A hook writing megabytes without a line end: a few bounded lines logged.
TEST_F(OrderHookTest, EndlessOutputIsLoggedInBoundedLines) {
  // The zero bytes become 16,000,000 x's with no line end, so "done" falls on the same line: 400
  // characters are kept, the rest only marks the line as cut.
  const std::string hook = Script("head -c 16000000 /dev/zero | tr '\\0' x >&2\nprintf 'done\\n' >&2\n");
  const std::string log = RunAndWaitForEnd(hook, 60, "exited 0");
  ASSERT_NE(log.find("order hook " + hook + " exited 0"), std::string::npos) << log.substr(0, 2000);
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LT(line.size(), 600u);
  // At most 20 lines of output and the end line.
  EXPECT_LE(count, 21);
  EXPECT_NE(log.find("[cut]"), std::string::npos);
}

// What the hook leaves running, even in a session of its own, ends at the
// limit with it.
TEST_F(OrderHookTest, WhatTheHookLeavesRunningIsKilledAtTheLimit) {
  const std::string pids = Path("pids");
  // The first sleep stays in the hook's process group; the second leaves it through setsid, so
  // killing the group alone would miss it. The mv puts the list in place only once both ids are in
  // it.
  const std::string hook = Script("sleep 300 & echo $! > " + pids + ".tmp\nsetsid sleep 300 & echo $! >> " + pids +
                                  ".tmp\nsleep 0.2; mv " + pids + ".tmp " + pids + "\nexit 0\n");
  const std::string log = RunAndWaitForEnd(hook, 1, "exited 0");
  EXPECT_NE(log.find("order hook " + hook + " exited 0; what it left running was killed after 1 s"),
            std::string::npos)
      << log;
  std::istringstream listed(Read(pids));
  int checked = 0;
  for (pid_t pid; listed >> pid; ++checked) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Signal 0 only asks whether the process exists.
    while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " still runs";
  }
  // Without this an empty list would pass with nothing checked.
  EXPECT_EQ(checked, 2);
}

}  // namespace
