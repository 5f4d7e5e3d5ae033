// Starting the waiting door and asking it for doors.
#include "tools/serve/forked_doors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/door_forks.h"
#include "host/log.h"
#include "host/monotonic_clock.h"
#include "tools/serve/detached_spawn.h"

extern char** environ;

namespace serve {
namespace {

// How long a fork may take before the waiting door is taken for stuck.
constexpr int64_t ForkAnswerMillis = 2000;

}  // namespace

bool StartDoorForker(DoorForker& forker, std::string& reason) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    reason = std::string("cannot make a socketpair: ") + std::strerror(errno);
    return false;
  }
  const std::string fd = std::to_string(pair[1]);
  const char* argv[] = {forker.Program.c_str(), "--fork-doors", fd.c_str(), nullptr};
  fcntl(pair[1], F_SETFD, 0);
  pid_t pid = 0;
  const int error = SpawnDetached(forker.Program.c_str(), const_cast<char**>(argv), environ, pid);
  close(pair[1]);
  if (error != 0) {
    reason = "cannot start the waiting door " + forker.Program + ": " + std::strerror(error);
    close(pair[0]);
    return false;
  }
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  forker.Fd = pair[0];
  forker.Pid = pid;
  host::LogForNode(0, "waiting door started (pid " + std::to_string(pid) + ")");
  return true;
}

namespace {

void Forget(DoorForker& forker) {
  close(forker.Fd);
  forker.Fd = -1;
  forker.Pid = 0;
}

constexpr pid_t ForkerGone = -1, ForkerStuck = -2;

// Reads answers until the one for the request just sent (its pid, 0 when it
// forked none), queueing the ends that come before it; else ForkerGone or
// ForkerStuck (no answer in time).
pid_t AwaitStart(DoorForker& forker, int& error) {
  const int64_t deadline = host::MonotonicMillis() + ForkAnswerMillis;
  for (;;) {
    host::DoorForkAnswer answer;
    if (host::ReadDoorForkAnswer(forker.Fd, answer)) {
      if (answer.Kind == host::DoorForkAnswerKind::Ended) {
        forker.Ended.emplace_back(answer.Pid, answer.Value);
        continue;
      }
      error = answer.Value;
      return answer.Pid;
    }
    if (errno != EAGAIN) return ForkerGone;
    pollfd watch = {forker.Fd, POLLIN, 0};
    const int64_t left = deadline - host::MonotonicMillis();
    if (left <= 0 || poll(&watch, 1, static_cast<int>(left)) == 0) return ForkerStuck;
  }
}

// The waiting door has not answered in time: it is killed, so that it forks
// nothing after this, and whatever it answered before its end is read.
pid_t KillStuckForker(DoorForker& forker, int& error) {
  kill(forker.Pid, SIGKILL);
  waitpid(forker.Pid, nullptr, 0);
  fcntl(forker.Fd, F_SETFL, fcntl(forker.Fd, F_GETFL) & ~O_NONBLOCK);
  pid_t started = ForkerGone;
  host::DoorForkAnswer answer;
  while (host::ReadDoorForkAnswer(forker.Fd, answer)) {
    if (answer.Kind == host::DoorForkAnswerKind::Ended) forker.Ended.emplace_back(answer.Pid, answer.Value);
    else started = answer.Pid, error = answer.Value;
  }
  Forget(forker);
  return started;
}

}  // namespace

pid_t ForkDoor(DoorForker& forker, char* const argv[], char* const envp[], int connection, int lock,
               std::string& reason) {
  host::DoorForkRequest request;
  for (char* const* a = argv; *a; ++a) request.Argv.emplace_back(*a);
  for (char* const* e = envp; *e; ++e) request.Envp.emplace_back(*e);
  request.Descriptors = {connection, lock, STDERR_FILENO};
  const std::vector<int> fds = {connection, lock, STDERR_FILENO};
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (forker.Fd < 0 && !StartDoorForker(forker, reason)) return 0;
    sent = host::SendDoorForkRequest(forker.Fd, request, fds);
    if (!sent && errno != EPIPE && errno != ECONNRESET && errno != ENOTCONN) {
      reason = std::string("cannot ask the waiting door for a door: ") + std::strerror(errno);
      return 0;
    }
    if (!sent) {
      host::LogForNode(0, "the waiting door had ended: starting it again");
      Forget(forker);
    }
  }
  if (!sent) return 0;
  int error = 0;
  pid_t pid = AwaitStart(forker, error);
  if (pid == ForkerStuck) pid = KillStuckForker(forker, error);
  if (pid < 0) {
    reason = "the waiting door ended without an answer";
    if (forker.Fd >= 0) Forget(forker);
    return 0;
  }
  if (pid == 0) reason = std::string("the waiting door could not fork a door: ") + std::strerror(error);
  return pid;
}

void TakeForkerAnswers(DoorForker& forker) {
  if (forker.Fd < 0) return;
  host::DoorForkAnswer answer;
  while (host::ReadDoorForkAnswer(forker.Fd, answer))
    if (answer.Kind == host::DoorForkAnswerKind::Ended) forker.Ended.emplace_back(answer.Pid, answer.Value);
  if (errno != EAGAIN) {
    host::LogForNode(0, "the waiting door has ended");
    Forget(forker);
  }
}

void StopDoorForker(DoorForker& forker) {
  if (forker.Fd >= 0) Forget(forker);  // it ends when it reads the end of its socket
}

}  // namespace serve
