// Watching /proc/locks for a process blocked on a flock.
#include "pc/testing/lock_wait.h"

#include <sched.h>

#include <chrono>
#include <fstream>
#include <string>

namespace pc::testing {

bool SeenWaitingForLock(pid_t pid) {
  // The spaces keep a pid from matching inside a longer number, as 12 would in 4123.
  std::string mark = " " + std::to_string(pid) + " ";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    // The arrow marks a waiter; the holder's own entry has none and must not count.
    for (std::string line; std::getline(locks, line);)
      if (line.find("-> FLOCK") != std::string::npos && line.find(mark) != std::string::npos)
        return true;
    sched_yield();
  }
  return false;
}

}  // namespace pc::testing
