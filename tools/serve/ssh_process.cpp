// Forking an SSH caller's process.
#include "tools/serve/ssh_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/serve/ssh_connection.h"

namespace serve {
namespace {

// Above the standard descriptors and whatever the child is given.
constexpr int ParkedFd = 64;

}  // namespace

int StartSshProcess(const ServeContext& context, int connection, std::string& reason) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    reason = std::string("cannot make a socketpair: ") + std::strerror(errno);
    close(connection);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the connection (3), the server's end's partner (4) and standard
    // error stay open in the process.
    const int parkedConnection = fcntl(connection, F_DUPFD, ParkedFd);
    const int parkedDoor = fcntl(pair[1], F_DUPFD, ParkedFd);
    if (parkedConnection < 0 || parkedDoor < 0 || dup2(parkedConnection, 3) < 0 || dup2(parkedDoor, 4) < 0) _exit(1);
    close_range(5, ~0U, 0);
    fcntl(3, F_SETFL, fcntl(3, F_GETFL) & ~O_NONBLOCK);
    RunSshConnection(context.Ssh, 3, 4, context.Options.LoginSeconds);
  }
  close(connection);
  close(pair[1]);
  if (pid < 0) {
    reason = std::string("cannot start an SSH process: ") + std::strerror(errno);
    close(pair[0]);
    return -1;
  }
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  return pair[0];
}

}  // namespace serve
