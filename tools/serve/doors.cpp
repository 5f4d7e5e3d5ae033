// Door processes of the server: start, reap, orderly stop.
#include "tools/serve/doors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "host/log.h"
#include "host/monotonic_clock.h"
#include "launch/door_node_lock.h"
#include "tools/serve/detached_spawn.h"

extern char** environ;

namespace serve {
namespace {

// The door's command line and environment, pointing into `start` and
// `entries`, which must outlive them. The environment names the line and the
// node lock's descriptor.
struct DoorArguments {
  std::vector<char*> Argv;
  std::vector<char*> Envp;
};

DoorArguments MakeArguments(const DoorStart& start, std::string (&entries)[2]) {
  DoorArguments made;
  made.Argv = {const_cast<char*>(start.Program.c_str()), const_cast<char*>("--dropfile"),
               const_cast<char*>(start.DropFile.c_str()), const_cast<char*>("--config"),
               const_cast<char*>(start.Config.c_str())};
  if (!start.Log.empty()) {
    made.Argv.push_back(const_cast<char*>("--log"));
    made.Argv.push_back(const_cast<char*>(start.Log.c_str()));
  }
  made.Argv.push_back(nullptr);
  const std::string lockName = std::string(launch::NodeLockVariable) + "=";
  entries[0] = start.LineName + "=" + start.LineValue;
  entries[1] = lockName + std::to_string(start.LockFd);
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with(start.LineName + "=") && !entry.starts_with(lockName)) made.Envp.push_back(*e);
  }
  for (std::string& entry : entries) made.Envp.push_back(entry.data());
  made.Envp.push_back(nullptr);
  return made;
}

// The connection and the lock stay open across exec, and only they. False
// with the reason when a descriptor cannot be changed.
bool KeepAcrossExec(const DoorStart& start, bool keep, std::string& reason) {
  for (int fd : {start.Connection, start.LockFd})
    if (fcntl(fd, F_SETFD, keep ? 0 : FD_CLOEXEC) != 0) {
      reason = "cannot hand descriptor " + std::to_string(fd) + " to the door: " + std::strerror(errno);
      return false;
    }
  return true;
}

std::string EndStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Waits up to `millis` for a SIGCHLD on `signalFd`.
void WaitForChild(int signalFd, int64_t millis) {
  pollfd watch = {signalFd, POLLIN, 0};
  if (poll(&watch, 1, static_cast<int>(std::max<int64_t>(millis, 0))) > 0) {
    signalfd_siginfo info;
    while (read(signalFd, &info, sizeof info) == sizeof info) {
    }
  }
}

// Whether the process has a handler for the signal, by its status file's
// SigCgt mask (false when that cannot be read).
bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigCgt:")) continue;
    const size_t at = line.find_first_not_of(" \t", 7);
    uint64_t mask = 0;
    if (at == std::string::npos ||
        std::from_chars(line.data() + at, line.data() + line.size(), mask, 16).ec != std::errc())
      return false;
    return signal >= 1 && signal <= 64 && ((mask >> (signal - 1)) & 1);
  }
  return false;
}

}  // namespace

bool StartDoor(std::vector<RunningDoor>& doors, const DoorStart& start, std::string& reason) {
  std::string entries[2];
  DoorArguments arguments = MakeArguments(start, entries);
  pid_t pid = 0;
  std::string why;
  const int error = !KeepAcrossExec(start, true, why)
                        ? -1
                        : SpawnDetached(start.Program.c_str(), arguments.Argv.data(), arguments.Envp.data(), pid);
  close(start.Connection);
  close(start.LockFd);
  if (error != 0) {
    reason = error < 0 ? why : "cannot run " + start.Program + ": " + std::strerror(error);
    return false;
  }
  auto at = std::find_if(doors.begin(), doors.end(), [&](const RunningDoor& d) { return d.Node > start.Node; });
  doors.insert(at, {pid, start.Node, start.Name});
  host::LogForNode(start.Node, "door started for " + start.Name + " (pid " + std::to_string(pid) + ")");
  return true;
}

void BecomeDoor(const DoorStart& start, std::string& reason) {
  host::LogForNode(start.Node, "door starting for " + start.Name);
  std::string entries[2];
  DoorArguments arguments = MakeArguments(start, entries);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!KeepAcrossExec(start, true, reason)) return;
  execve(start.Program.c_str(), arguments.Argv.data(), arguments.Envp.data());
  reason = "cannot run " + start.Program + ": " + std::strerror(errno);
  std::string ignored;  // the reason above is the one that counts
  KeepAcrossExec(start, false, ignored);
}

std::vector<int> ReapDoors(std::vector<RunningDoor>& doors) {
  std::vector<int> ended;
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto door = std::find_if(doors.begin(), doors.end(), [&](const RunningDoor& d) { return d.Pid == pid; });
    if (door == doors.end()) continue;
    host::LogForNode(door->Node, "door ended for " + door->Name + ": " + EndStatus(status));
    ended.push_back(door->Node);
    doors.erase(door);
  }
  return ended;
}

void TellDoors(const std::vector<RunningDoor>& doors, int signal) {
  for (const RunningDoor& door : doors)
    if (CatchesSignal(door.Pid, signal)) kill(door.Pid, signal);
}

void StopDoors(std::vector<RunningDoor>& doors, int seconds, int signalFd) {
  for (const RunningDoor& door : doors) {
    host::LogForNode(door.Node, "ending the door for " + door.Name);
    kill(door.Pid, SIGHUP);
  }
  const int64_t deadline = host::MonotonicMillis() + seconds * 1000LL;
  while (!doors.empty() && host::MonotonicMillis() < deadline) {
    WaitForChild(signalFd, deadline - host::MonotonicMillis());
    ReapDoors(doors);
  }
  for (const RunningDoor& door : doors) {
    host::LogForNode(door.Node, "door for " + door.Name + " did not end: killing it");
    kill(door.Pid, SIGKILL);
    int status;
    waitpid(door.Pid, &status, 0);
    host::LogForNode(door.Node, "door ended for " + door.Name + ": " + EndStatus(status));
  }
  doors.clear();
}

}  // namespace serve
