// The order hook: a detached watcher that runs the program with a time
// limit and logs its end.
#include "host/order_hook.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/log.h"
#include "pc/order_hook.h"
#include "host/monotonic_clock.h"

namespace host {
namespace {

constexpr int MaxLoggedLines = 20;  // of the program's standard error
constexpr size_t MaxLoggedLineBytes = 400;
constexpr int MaxSignal = 65;

std::string HookProgram;

pid_t WaitFor(pid_t child, int& status) {
  pid_t done;
  do done = waitpid(child, &status, 0);
  while (done < 0 && errno == EINTR);
  return done;
}

// The watcher's start: the door's signal handling, mask and descriptors gone
// (a caller's socket held here would keep the caller on the line), standard
// input and output on /dev/null, standard error kept for the log.
void LeaveTheDoor() {
  setsid();
  for (int number = 1; number < MaxSignal; ++number) signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  close_range(3, ~0U, 0);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
}

// The program's standard error as the watcher logs it: whole lines, each cut
// at MaxLoggedLineBytes, at most MaxLoggedLines; the rest is read and dropped,
// so a program that writes without end costs the watcher a read per chunk.
struct HookOutput {
  std::string Line;
  bool Cut = false;
  int Logged = 0;
};

void LogLine(const std::string& name, HookOutput& out) {
  if (out.Logged++ < MaxLoggedLines) Log("order hook " + name + ": " + out.Line + (out.Cut ? " [cut]" : ""));
  out.Line.clear();
  out.Cut = false;
}

// Reads one chunk of the program's standard error; false at its end.
bool LogOutput(int fd, const std::string& name, HookOutput& out) {
  char chunk[4096];
  ssize_t count = read(fd, chunk, sizeof chunk);
  if (count < 0 && errno == EINTR) return true;
  const bool open = count > 0;
  for (ssize_t i = 0; i < count && out.Logged < MaxLoggedLines; ++i) {
    if (chunk[i] == '\n') LogLine(name, out);
    else if (out.Line.size() < MaxLoggedLineBytes) out.Line += chunk[i];
    else out.Cut = true;
  }
  if (!open && !out.Line.empty()) LogLine(name, out);
  return open;
}

// The watcher's children: what is left of the hook once the processes between
// had ended (the watcher is their subreaper), and the hook itself.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  const std::string path = "/proc/self/task/" + std::to_string(getpid()) + "/children";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return children;
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  pid_t pid = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') pid = pid * 10 + (c - '0');
    else if (pid > 0) children.push_back(pid), pid = 0;
  }
  if (pid > 0) children.push_back(pid);
  return children;
}

// Reaps what has ended; true while anything of the hook runs: its session's
// process group or a descendant that left it.
bool AnythingLeft(pid_t group) {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return kill(-group, 0) == 0 || !Children().empty();
}

// Kills the hook's process group and every descendant the watcher has as a
// child, again as their own children come to it, and reaps them.
void KillWhatIsLeft(pid_t group) {
  kill(-group, SIGKILL);
  for (int round = 0; round < 64; ++round) {
    const std::vector<pid_t> children = Children();
    if (children.empty()) break;
    for (const pid_t child : children) kill(child, SIGKILL);
    for (const pid_t child : children) waitpid(child, nullptr, 0);
  }
}

std::string EndText(int status) {
  if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
  return "killed by signal " + std::to_string(WTERMSIG(status));
}

void Watch(const std::string& program, const std::vector<std::string>& arguments, int limitSeconds) {
  LeaveTheDoor();
  // Whatever the program leaves behind becomes the watcher's child, so it
  // can be ended with the program.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int failed[2], output[2];
  if (pipe2(failed, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    Log("order hook " + program + " could not start: " + std::strerror(errno));
    return;
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t hook = fork();
  if (hook == 0) {
    setsid();  // a session and process group of its own, which the end kills
    dup2(output[1], STDERR_FILENO);
    execv(program.c_str(), argv.data());
    const int error = errno;
    (void)!write(failed[1], &error, sizeof error);
    _exit(127);
  }
  const int forkError = errno;
  close(failed[1]);
  close(output[1]);
  if (hook < 0) {
    Log("order hook " + program + " could not start: " + std::strerror(forkError));
    return;
  }
  int error = 0;
  int status = 0;
  if (read(failed[0], &error, sizeof error) == sizeof error) {
    WaitFor(hook, status);
    Log("order hook " + program + " could not start: " + std::strerror(error));
    return;
  }
  // The program has started; its end shows on a pidfd, its text on the pipe.
  // After its end the watcher stays while anything it started runs, up to
  // the same limit, looking again every LeftoverCheckMillis.
  constexpr int LeftoverCheckMillis = 200;
  int ended = static_cast<int>(syscall(SYS_pidfd_open, hook, 0));
  const int64_t deadline = MonotonicMillis() + int64_t{limitSeconds} * 1000;
  HookOutput out;
  bool outputOpen = true, hookEnded = false;
  for (;;) {
    if (!hookEnded && waitpid(hook, &status, WNOHANG) == hook) {
      hookEnded = true;
      if (ended >= 0) close(ended);
      ended = -1;
    }
    if (hookEnded && !outputOpen && !AnythingLeft(hook)) break;
    const int64_t left = deadline - MonotonicMillis();
    if (left <= 0) break;
    pollfd watched[2] = {{ended, POLLIN, 0}, {outputOpen ? output[0] : -1, POLLIN, 0}};
    // Without a pidfd (an old kernel) the program's end is looked for as
    // what it left is.
    const bool look = hookEnded || ended < 0;
    const int wait = static_cast<int>(look ? std::min<int64_t>(left, LeftoverCheckMillis) : left);
    if (poll(watched, 2, wait) < 0 && errno != EINTR) break;
    if (watched[1].revents) outputOpen = LogOutput(output[0], program, out);
  }
  if (!hookEnded && waitpid(hook, &status, WNOHANG) == hook) hookEnded = true;
  const bool leftRunning = AnythingLeft(hook);
  if (leftRunning) KillWhatIsLeft(hook);  // reaps the program too when it still ran
  if (!hookEnded) {
    Log("order hook " + program + " killed after " + std::to_string(limitSeconds) + " s");
    return;
  }
  fcntl(output[0], F_SETFL, O_NONBLOCK);  // what is already in the pipe
  while (outputOpen) outputOpen = LogOutput(output[0], program, out);
  Log("order hook " + program + " " + EndText(status) +
      (leftRunning ? "; what it left running was killed after " + std::to_string(limitSeconds) + " s" : ""));
}

void StartHook(const std::vector<std::string>& arguments) {
  StartWatchedProgram(HookProgram, arguments, OrderHookLimitSeconds);
}

}  // namespace

void StartWatchedProgram(const std::string& program, const std::vector<std::string>& arguments,
                         int limitSeconds) {
  const pid_t starter = fork();
  if (starter < 0) {
    Log("order hook " + program + " could not start: " + std::strerror(errno));
    return;
  }
  if (starter == 0) {
    // The watcher's parent exits at once, so the door has only this child
    // to reap, and the watcher is nobody's child the door waits for.
    if (fork() == 0) {
      Watch(program, arguments, limitSeconds);
      _exit(0);
    }
    _exit(0);
  }
  int status;
  WaitFor(starter, status);
}

void UseOrderHook(const std::string& program) {
  HookProgram = program;
  pc::StartOrderHook = StartHook;
}

}  // namespace host
