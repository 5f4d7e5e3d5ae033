// quorla-ssh-front: one SSH caller's connection, spawned by quorla-serve
// at accept with the connection, its end of the socketpair to the server
// (and through it the door) and the keys, each at the descriptor its
// command line names. It is not a program a sysop runs.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/options.h"
#include "tools/ssh_front/connection.h"
#include "tools/ssh_front/shared_keys.h"

int main(int argc, char** argv) {
  int connection = -1, door = -1, keysFd = -1, loginSeconds = 60;
  const std::vector<host::Setting> table = {
      {"--connection", "FD", "the caller's connection", host::Number(&connection, 0, 1 << 20)},
      {"--door", "FD", "this end of the socketpair to the server", host::Number(&door, 0, 1 << 20)},
      {"--keys", "FD", "the keys the server hands over", host::Number(&keysFd, 0, 1 << 20)},
      {"--login-time", "SECONDS", "time for the login, default 60", host::Number(&loginSeconds, 1, 3600)},
  };
  std::vector<std::string> operands;
  std::string error;
  if (!host::ReadOptions(table, argc, argv, operands, error) || !operands.empty() || connection < 0 || door < 0 ||
      keysFd < 0) {
    std::fputs(host::UsageRefusal("quorla-ssh-front", error.empty() ? "started by quorla-serve only" : error).c_str(),
               stderr);
    return 2;
  }
  // The caller's end alone stops the session: a signal to the whole
  // service (systemd's SIGHUP at its stop) ends the door, whose close then
  // ends this relay after the door's last words.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  ssh_front::SshKeys keys;
  if (!ssh_front::ReadSharedKeys(keysFd, keys, error)) {
    host::LogForNode(0, "SSH session: " + error);
    return 1;
  }
  close(keysFd);
  ssh_front::RunSshConnection(keys, connection, door, loginSeconds);
}
