// Starting the SSH front and passing it each caller.
#include "tools/serve/ssh_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/log.h"
#include "tools/serve/detached_spawn.h"
#include "tools/ssh_front/passed_caller.h"
#include "tools/ssh_front/shared_keys.h"

extern char** environ;

namespace serve {
namespace {

// The front's descriptors stay open across its exec, and only they.
void KeepAcrossExec(std::initializer_list<int> fds, bool keep) {
  // F_SETFD replaces the descriptor's whole flag set, so 0 clears close-on-exec and lets the front
  // inherit the descriptor.
  for (int fd : fds) fcntl(fd, F_SETFD, keep ? 0 : FD_CLOEXEC);
}

// Needs front.Program, KeysFd and LoginSeconds already set, as PrepareSshFrontDoor does.
// StartSshProcess comes back here to start a new front with the same KeysFd. On success pair[0]
// becomes front.CallersFd; on failure both ends are closed and CallersFd is left as it was.
bool StartFront(SshFrontDoor& front, std::string& reason) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    reason = std::string("cannot make a socketpair: ") + std::strerror(errno);
    return false;
  }
  const std::string callersFd = std::to_string(pair[1]), keysFd = std::to_string(front.KeysFd),
                    loginSeconds = std::to_string(front.LoginSeconds);
  // Without ManyCallers the conditional slot is itself the null that ends argv; with it, the last
  // entry ends the list.
  const char* argv[] = {"quorla-ssh-front", "--callers", callersFd.c_str(), "--keys", keysFd.c_str(),
                        "--login-time", loginSeconds.c_str(), front.ManyCallers ? "--warm-up" : nullptr, nullptr};
  KeepAcrossExec({pair[1], front.KeysFd}, true);
  pid_t pid = 0;
  const int error = SpawnDetached(front.Program.c_str(), const_cast<char**>(argv), environ, pid);
  // KeysFd stays open for a later restart, but programs started in between must not inherit it.
  KeepAcrossExec({front.KeysFd}, false);
  // While the server held a copy of the front's end, a send after the front's death would not
  // fail, and StartSshProcess would not see that it must start it again.
  close(pair[1]);
  if (error != 0) {
    reason = "cannot start " + front.Program + ": " + std::strerror(error);
    close(pair[0]);
    return false;
  }
  front.CallersFd = pair[0];
  return true;
}

}  // namespace

bool PrepareSshFrontDoor(const std::string& hostKey, const std::string& authorizedKeys,
                         const std::string& programDirectory, int loginSeconds, SshFrontDoor& front,
                         std::string& reason) {
  const std::string beside = programDirectory + "libexec/quorla-ssh-front";
  struct stat info;
  front.Program = stat(beside.c_str(), &info) == 0 ? beside : programDirectory + QUORLA_SSH_FRONT_FROM_BIN;
  front.LoginSeconds = loginSeconds;
  if (access(front.Program.c_str(), X_OK) != 0) {
    reason = "no SSH front program " + front.Program + ": " + std::strerror(errno);
    return false;
  }
  ssh_front::SshKeys keys;
  // The chain stops at the first step that fails, so reason is that step's own.
  const bool loaded = ssh_front::LoadHostKey(hostKey, keys, reason) &&
                      ssh_front::LoadAllowedKeys(authorizedKeys, keys, reason) &&
                      (front.KeysFd = ssh_front::ShareKeys(keys, reason)) >= 0;
  ssh_front::FreeKeys(keys);
  return loaded && StartFront(front, reason);
}

int StartSshProcess(SshFrontDoor& front, int connection, std::string& reason) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    reason = std::string("cannot make a socketpair: ") + std::strerror(errno);
    close(connection);
    return -1;
  }
  // O_NONBLOCK belongs to the open socket, not to one descriptor, so clearing it here also holds
  // for the process that receives the connection.
  fcntl(connection, F_SETFL, fcntl(connection, F_GETFL) & ~O_NONBLOCK);
  bool passed = ssh_front::PassCaller(front.CallersFd, connection, pair[1]);
  // Just these errors mean that the other end is gone. A full queue (EAGAIN) must not start a
  // second front beside a living one, and the restart is tried once per caller.
  if (!passed && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) {
    host::LogForNode(0, "the SSH front had ended: starting it again");
    close(front.CallersFd);
    front.CallersFd = -1;
    passed = StartFront(front, reason) && ssh_front::PassCaller(front.CallersFd, connection, pair[1]);
  }
  if (!passed && reason.empty())
    reason = errno == EAGAIN ? "the SSH front is busy" : std::string("cannot reach the SSH front: ") + std::strerror(errno);
  close(connection);
  // With this copy left open, pair[0] would not read end of file when the caller's process ends.
  close(pair[1]);
  if (!passed) {
    close(pair[0]);
    return -1;
  }
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  return pair[0];
}

}  // namespace serve
