// quorla-ssh-front: the SSH callers' front program, started by quorla-serve
// with the keys and its end of a socketpair on which the server passes
// each SSH caller (passed_caller.h), each at the descriptor its command
// line names. It sets libssh and the keys up once, then forks a process for
// each caller, so that the pages the libraries wrote as they loaded and the
// set-up's heap are shared by every caller's process, not copied into each.
// It ends when the server closes its end. It is not a program a sysop runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/options.h"
#include "host/start_up_memory.h"
#include "tools/ssh_front/connection.h"
#include "tools/ssh_front/passed_caller.h"
#include "tools/ssh_front/shared_keys.h"
#include "tools/ssh_front/warm_up.h"

namespace {

void ReapCallers(int) {
  const int saved = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

}  // namespace

int main(int argc, char** argv) {
  int callers = -1, keysFd = -1, loginSeconds = 60;
  bool warmUp = false;
  const std::vector<host::Setting> table = {
      {"--callers", "FD", "this end of the socketpair the server passes callers on",
       host::Number(&callers, 0, 1 << 20)},
      {"--keys", "FD", "the keys the server hands over", host::Number(&keysFd, 0, 1 << 20)},
      {"--login-time", "SECONDS", "time for the login, default 60", host::Number(&loginSeconds, 1, 3600)},
      {"--warm-up", "", "a handshake with itself first, for a server of many callers", host::Switch(&warmUp)},
  };
  std::vector<std::string> operands;
  std::string error;
  if (!host::ReadOptions(table, argc, argv, operands, error) || !operands.empty() || callers < 0 || keysFd < 0) {
    std::fputs(host::UsageRefusal("quorla-ssh-front", error.empty() ? "started by quorla-serve only" : error).c_str(),
               stderr);
    return 2;
  }
  // The caller's end alone stops a caller's session: a signal to the whole
  // service (systemd's SIGHUP at its stop) ends the door, whose close then
  // ends the relay after the door's last words.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  ssh_front::SshKeys keys;
  if (!ssh_front::ReadSharedKeys(keysFd, keys, error)) {
    host::LogForNode(0, "SSH front: " + error);
    return 1;
  }
  close(keysFd);
  ssh_bind bind = ssh_front::MakeSshBind(keys);
  if (warmUp) ssh_front::WarmUpHandshake(bind);
  host::GiveBackStartUpMemory();
  // Each caller's process is reaped as it ends (its CPU counted in this
  // process's children, as the server counts this one's).
  struct sigaction reap = {};
  reap.sa_handler = ReapCallers;
  reap.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &reap, nullptr);
  int connection = -1, door = -1;
  while (ssh_front::TakeCaller(callers, connection, door)) {
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGCHLD, SIG_DFL);
      close(callers);
      ssh_front::RunSshConnection(keys, bind, connection, door, loginSeconds);
    }
    if (pid < 0) host::LogForNode(0, "SSH front: cannot start a caller's process");
    close(connection);  // the caller's process has its own copies; without one the caller is let go
    close(door);
  }
  ssh_bind_free(bind);
  ssh_front::FreeKeys(keys);
  ssh_finalize();
  return 0;
}
