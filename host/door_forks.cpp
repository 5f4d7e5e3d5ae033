// The waiting door's loop: a fork for each request, an answer for each
// start and each end.
#include "host/door_forks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

extern char** environ;

namespace host {
namespace {

bool Answer(int socket, DoorForkAnswerKind kind, pid_t pid, int value) {
  const int32_t fields[3] = {static_cast<int32_t>(kind), pid, value};
  ssize_t sent;
  do sent = send(socket, fields, sizeof fields, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof fields);
}

// Tells the server of every door that has ended; false when it has gone.
bool TellEnded(int socket) {
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
    if (!Answer(socket, DoorForkAnswerKind::Ended, pid, status)) return false;
  return true;
}

// One request off the socket, with the descriptors that came with it (each
// close-on-exec). 1: a request; 0: the server has gone (or its socket
// broke); -1: a packet that is no request (its descriptors closed), which is
// answered as every packet is.
int TakeRequest(int socket, char* buffer, DoorForkRequest& request, std::vector<int>& fds) {
  fds.clear();
  iovec data = {buffer, MaxDoorForkRequestBytes};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxDoorForkDescriptors)];
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      fds.push_back(fd);
    }
  }
  const bool whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) &&
                     DecodeDoorForkRequest(std::string_view(buffer, got), fds.size(), request);
  if (whole) return 1;
  for (int fd : fds) close(fd);
  fds.clear();
  return -1;
}

// In the forked door: the passed descriptors at the numbers the door
// expects and nothing else of the waiting door's open, a session of its
// own, no signal blocked; then the door's run, and its end.
[[noreturn]] void RunForkedDoor(DoorForkRequest& request, std::vector<int>& fds, DoorEntry door) {
  setsid();
  // Above every number they go to first, so placing one closes no other.
  int above = 3;
  for (int fd : request.Descriptors) above = std::max(above, fd + 1);
  for (int fd : fds) above = std::max(above, fd + 1);
  for (int& fd : fds) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, above);
    close(fd);
    fd = moved;
  }
  for (size_t i = 0; i < fds.size(); ++i) dup2(fds[i], request.Descriptors[i]);  // open across exec, as a spawned door's
  std::vector<int> kept = {0, 1, 2};
  kept.insert(kept.end(), request.Descriptors.begin(), request.Descriptors.end());
  std::sort(kept.begin(), kept.end());
  for (size_t i = 0; i + 1 < kept.size(); ++i)
    if (kept[i + 1] > kept[i] + 1) close_range(kept[i] + 1, kept[i + 1] - 1, 0);
  close_range(kept.back() + 1, ~0U, 0);
  signal(SIGUSR1, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> argv, envp;
  for (std::string& text : request.Argv) argv.push_back(text.data());
  for (std::string& text : request.Envp) envp.push_back(text.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  environ = envp.data();
  std::exit(door(static_cast<int>(argv.size()) - 1, argv.data(), envp.data()));
}

// Runs the waiting door again from its program file: a fresh layout, the
// same socket, the same doors its children still.
void RunAfresh(int socket, char** argv) {
  fcntl(socket, F_SETFD, 0);
  execv("/proc/self/exe", argv);
  fcntl(socket, F_SETFD, FD_CLOEXEC);  // it goes on as it is
}

}  // namespace

int ServeDoorForks(int socket, char** argv, DoorEntry door) {
  fcntl(socket, F_SETFD, FD_CLOEXEC);
  // Signals meant for the doors (pkill -x quorla after a log rotation, a
  // hang-up) are nothing to the waiting door; its doors get them as they
  // would from their start.
  signal(SIGUSR1, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  sigset_t ended;
  sigemptyset(&ended);
  sigaddset(&ended, SIGCHLD);
  sigprocmask(SIG_BLOCK, &ended, nullptr);
  const int signals = signalfd(-1, &ended, SFD_NONBLOCK | SFD_CLOEXEC);
  // The time zone is read once here for every door (it is read once per
  // process in any case; the fresh start every hundred doors reads it again).
  tzset();
  if (signals < 0 || !TellEnded(socket)) return 1;
  // Not written before a packet comes: the doors share no zeroed copy of it.
  const auto buffer = std::make_unique_for_overwrite<char[]>(MaxDoorForkRequestBytes);
  DoorForkRequest request;
  std::vector<int> fds;
  for (int forks = 0;;) {
    pollfd watch[2] = {{socket, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (watch[1].revents) {
      signalfd_siginfo info;
      while (read(signals, &info, sizeof info) == sizeof info) {
      }
      if (!TellEnded(socket)) return 0;
    }
    if (!watch[0].revents) continue;
    const int taken = TakeRequest(socket, buffer.get(), request, fds);
    if (taken == 0) return 0;
    if (taken < 0) {
      if (!Answer(socket, DoorForkAnswerKind::Started, 0, EPROTO)) return 0;
      continue;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(socket);
      close(signals);
      RunForkedDoor(request, fds, door);
    }
    const int error = pid < 0 ? errno : 0;
    for (int fd : fds) close(fd);
    if (!Answer(socket, DoorForkAnswerKind::Started, std::max(pid, 0), error)) return 0;
    if (pid > 0 && ++forks >= DoorForksPerLayout) {
      close(signals);
      RunAfresh(socket, argv);
      return 1;  // it could not run again: the server finds it gone and starts another
    }
  }
}

int DoorForksDescriptor(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--fork-doors") return -1;
  const std::string_view text = argv[2];
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  return error == std::errc() && end == text.data() + text.size() && fd >= 3 ? fd : -1;
}

}  // namespace host
