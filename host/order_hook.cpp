// The order hook: a detached watcher that runs the program with a time
// limit and logs its end.
#include "host/order_hook.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/log.h"
#include "pc/order_hook.h"
#include "host/monotonic_clock.h"

namespace host {
namespace {

constexpr int MaxLoggedLines = 20;  // of the program's standard error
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

// Logs the program's standard error line by line (at most MaxLoggedLines);
// answers false at its end.
bool LogOutput(int fd, const std::string& name, std::string& partial, int& logged) {
  char chunk[512];
  ssize_t count = read(fd, chunk, sizeof chunk);
  if (count < 0 && errno == EINTR) return true;
  const bool open = count > 0;
  if (open) partial.append(chunk, static_cast<size_t>(count));
  size_t end;
  while ((end = partial.find('\n')) != std::string::npos || (!open && !partial.empty())) {
    if (end == std::string::npos) end = partial.size();
    if (logged++ < MaxLoggedLines) Log("order hook " + name + ": " + partial.substr(0, end));
    partial.erase(0, end + 1);
  }
  return open;
}

std::string EndText(int status) {
  if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
  return "killed by signal " + std::to_string(WTERMSIG(status));
}

void Watch(const std::string& program, const std::vector<std::string>& arguments, int limitSeconds) {
  LeaveTheDoor();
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
    setpgid(0, 0);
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
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, hook, 0));
  const int64_t deadline = MonotonicMillis() + int64_t{limitSeconds} * 1000;
  std::string partial;
  int logged = 0;
  bool outputOpen = true;
  for (;;) {
    pollfd watched[2] = {{ended, POLLIN, 0}, {outputOpen ? output[0] : -1, POLLIN, 0}};
    const int64_t left = deadline - MonotonicMillis();
    if (left <= 0 || (ended < 0 && !outputOpen)) break;
    if (poll(watched, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (watched[1].revents) outputOpen = LogOutput(output[0], program, partial, logged);
    if (watched[0].revents) break;
  }
  if (waitpid(hook, &status, WNOHANG) == hook) {
    // What is already in the pipe; a child the program left behind may hold
    // it open, so the watcher does not wait for its end.
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    while (outputOpen) outputOpen = LogOutput(output[0], program, partial, logged);
    Log("order hook " + program + " " + EndText(status));
    return;
  }
  kill(-hook, SIGKILL);
  WaitFor(hook, status);
  Log("order hook " + program + " killed after " + std::to_string(limitSeconds) + " s");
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
