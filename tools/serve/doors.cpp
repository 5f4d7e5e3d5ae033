// Door processes of the server: start, reap, orderly stop.
#include "tools/serve/doors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/log.h"
#include "host/monotonic_clock.h"

namespace serve {
namespace {

struct RunningDoor {
  pid_t Pid;
  int Node;
  std::string Name;
};

std::vector<RunningDoor> Doors;  // in node order

// What the door process does before exec: normal signals, the connection and
// the lock kept open across exec, nothing on standard input and output.
void PrepareDoorProcess(const DoorStart& start) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int fd : {start.Connection, start.LockFd}) fcntl(fd, F_SETFD, 0);
  if (!start.ComLine.empty()) setenv("QUORLA_COM1", start.ComLine.c_str(), 1);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  }
}

void ExecDoor(const DoorStart& start) {
  const char* argv[] = {start.Program.c_str(), "--dropfile", start.DropFile.c_str(),
                        "--config", start.Config.c_str(), nullptr};
  execv(start.Program.c_str(), const_cast<char* const*>(argv));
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

}  // namespace

bool StartDoor(const DoorStart& start, std::string& reason) {
  const pid_t pid = fork();
  if (pid == 0) {
    PrepareDoorProcess(start);
    ExecDoor(start);
    host::LogForNode(start.Node, "cannot run " + start.Program + ": " + std::strerror(errno));
    _exit(127);
  }
  close(start.Connection);
  close(start.LockFd);
  if (pid < 0) {
    reason = std::string("cannot start a door: ") + std::strerror(errno);
    return false;
  }
  auto at = std::find_if(Doors.begin(), Doors.end(),
                         [&](const RunningDoor& d) { return d.Node > start.Node; });
  Doors.insert(at, {pid, start.Node, start.Name});
  host::LogForNode(start.Node, "door started for " + start.Name + " (pid " +
                                   std::to_string(pid) + ")");
  return true;
}

void BecomeDoor(const DoorStart& start, std::string& reason) {
  host::LogForNode(start.Node, "door starting for " + start.Name);
  PrepareDoorProcess(start);
  ExecDoor(start);
  reason = "cannot run " + start.Program + ": " + std::strerror(errno);
}

void ReapDoors() {
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto door = std::find_if(Doors.begin(), Doors.end(),
                             [&](const RunningDoor& d) { return d.Pid == pid; });
    if (door == Doors.end()) continue;
    host::LogForNode(door->Node, "door ended for " + door->Name + ": " + EndStatus(status));
    Doors.erase(door);
  }
}

int RunningDoors() { return static_cast<int>(Doors.size()); }

void StopDoors(int seconds, int signalFd) {
  for (const RunningDoor& door : Doors) {
    host::LogForNode(door.Node, "ending the door for " + door.Name);
    kill(door.Pid, SIGHUP);
  }
  const int64_t deadline = host::MonotonicMillis() + seconds * 1000LL;
  while (!Doors.empty() && host::MonotonicMillis() < deadline) {
    WaitForChild(signalFd, deadline - host::MonotonicMillis());
    ReapDoors();
  }
  for (const RunningDoor& door : Doors) {
    host::LogForNode(door.Node, "door for " + door.Name + " did not end: killing it");
    kill(door.Pid, SIGKILL);
    int status;
    waitpid(door.Pid, &status, 0);
    host::LogForNode(door.Node, "door ended for " + door.Name + ": " + EndStatus(status));
  }
  Doors.clear();
}

}  // namespace serve
