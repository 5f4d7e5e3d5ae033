// The front's handshake with itself.
#include "tools/ssh_front/warm_up.h"

#include <libssh/libssh.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ssh_front {
namespace {

constexpr long WarmUpSeconds = 5;

[[noreturn]] void RunClient(int fd) {
  ssh_session client = ssh_new();
  const bool no = false;
  long seconds = WarmUpSeconds;
  ssh_options_set(client, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(client, SSH_OPTIONS_HOST, "warm-up");
  ssh_options_set(client, SSH_OPTIONS_TIMEOUT, &seconds);
  ssh_options_set(client, SSH_OPTIONS_FD, &fd);
  ssh_connect(client);  // the key exchange; the host key is not checked, nothing is sent after it
  _exit(0);
}

}  // namespace

void WarmUpHandshake(ssh_bind bind) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  const pid_t client = fork();
  if (client == 0) {
    close(pair[0]);
    alarm(WarmUpSeconds);
    RunClient(pair[1]);
  }
  close(pair[1]);
  if (client < 0) {
    close(pair[0]);
    return;
  }
  ssh_session server = ssh_new();
  long seconds = WarmUpSeconds;
  ssh_options_set(server, SSH_OPTIONS_TIMEOUT, &seconds);
  if (ssh_bind_accept_fd(bind, server, pair[0]) == SSH_OK) ssh_handle_key_exchange(server);
  ssh_disconnect(server);
  ssh_free(server);  // and its socket
  waitpid(client, nullptr, 0);
}

}  // namespace ssh_front
