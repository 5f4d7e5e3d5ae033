// The order hook (QUORLA_ORDER_HOOK): a program started after each filed
// order, detached from the door, whose end is logged.
#pragma once
#include <string>
#include <vector>

namespace host {

// How long a hook may run before it is killed.
constexpr int OrderHookLimitSeconds = 60;

// Makes every filed order start `program` (pc::StartOrderHook).
void UseOrderHook(const std::string& program);

// Starts `program` with the arguments (no shell) and returns at once: a
// short-lived child starts a watcher in a session of its own and exits; the
// watcher runs the program with standard input and output on /dev/null,
// logs each line it writes to standard error, kills it (and its process
// group) after `limitSeconds`, and logs how it ended. Nothing of this
// reaches the caller: the watcher keeps no descriptor of the door's but
// standard error. While the log is held (standard error is the local
// screen's terminal) the watcher's lines are lost with it.
void StartWatchedProgram(const std::string& program, const std::vector<std::string>& arguments,
                         int limitSeconds);

}  // namespace host
