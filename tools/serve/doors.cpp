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
#include "tools/serve/forked_doors.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace serve {
namespace {

// How long a killed door's end may take to be seen.
constexpr int64_t KilledDoorMillis = 2000;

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

// Waits up to `millis` for a SIGCHLD on `signalFd` or an answer from the
// waiting door.
void WaitForChild(int signalFd, const DoorForker& forker, int64_t millis) {
  pollfd watch[2] = {{signalFd, POLLIN, 0}, {forker.Fd, POLLIN, 0}};
  if (poll(watch, forker.Fd >= 0 ? 2 : 1, static_cast<int>(std::max<int64_t>(millis, 0))) > 0 && watch[0].revents) {
    signalfd_siginfo info;
    while (read(signalFd, &info, sizeof info) == sizeof info) {
    }
  }
}

// Logs the end of the door with this pid, when it is one of `doors`, and
// adds its node to `ended`.
void DoorEnded(std::vector<RunningDoor>& doors, pid_t pid, int status, std::vector<int>& ended) {
  auto door = std::find_if(doors.begin(), doors.end(), [&](const RunningDoor& d) { return d.Pid == pid; });
  if (door == doors.end()) return;
  host::LogForNode(door->Node, "door ended for " + door->Name + ": " + EndStatus(status));
  ended.push_back(door->Node);
  doors.erase(door);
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

bool StartDoor(std::vector<RunningDoor>& doors, DoorForker& forker, const DoorStart& start, std::string& reason) {
  std::string entries[2];
  DoorArguments arguments = MakeArguments(start, entries);
  pid_t pid = 0;
  if (!forker.Program.empty()) {
    std::string why;
    pid = ForkDoor(forker, arguments.Argv.data(), arguments.Envp.data(), start.Connection, start.LockFd, why);
    if (pid == 0) host::LogForNode(start.Node, why + "; the door is started from its file");
  }
  std::string why;
  const int error = pid > 0 ? 0
                    : !KeepAcrossExec(start, true, why)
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

std::vector<int> ReapDoors(std::vector<RunningDoor>& doors, DoorForker& forker) {
  std::vector<int> ended;
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) DoorEnded(doors, pid, status, ended);
  TakeForkerAnswers(forker);
  for (const auto& [forked, forkedStatus] : forker.Ended) DoorEnded(doors, forked, forkedStatus, ended);
  forker.Ended.clear();
  return ended;
}

// A door that has not set up its handler yet is left out, because the default action of many
// signals would end it.
void TellDoors(const std::vector<RunningDoor>& doors, int signal) {
  for (const RunningDoor& door : doors)
    if (CatchesSignal(door.Pid, signal)) kill(door.Pid, signal);
}

void StopDoors(std::vector<RunningDoor>& doors, DoorForker& forker, int seconds, int signalFd) {
  for (const RunningDoor& door : doors) {
    host::LogForNode(door.Node, "ending the door for " + door.Name);
    kill(door.Pid, SIGHUP);
  }
  const auto waitFor = [&](int64_t millis) {
    const int64_t deadline = host::MonotonicMillis() + millis;
    while (!doors.empty() && host::MonotonicMillis() < deadline) {
      WaitForChild(signalFd, forker, deadline - host::MonotonicMillis());
      ReapDoors(doors, forker);
    }
  };
  waitFor(seconds * 1000LL);
  for (const RunningDoor& door : doors) {
    host::LogForNode(door.Node, "door for " + door.Name + " did not end: killing it");
    kill(door.Pid, SIGKILL);
  }
  waitFor(KilledDoorMillis);
  for (const RunningDoor& door : doors) host::LogForNode(door.Node, "door for " + door.Name + " killed: no end seen");
  doors.clear();
  StopDoorForker(forker);
}

}  // namespace serve
