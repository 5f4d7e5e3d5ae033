#include "host/line_hangup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

volatile sig_atomic_t signalled;
bool caught;
int wakePipe[2] = {-1, -1};
struct sigaction former;

void OnHangup(int) {
  int saved = errno;
  signalled = 1;
  [[maybe_unused]] ssize_t n = write(wakePipe[1], "", 1);
  errno = saved;
}

}  // namespace

void CatchHangupSignal() {
  if (caught) return;
  caught = true;
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = OnHangup;  // no SA_RESTART: a blocking accept() returns
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, &former);
}

void ReleaseHangupSignal() {
  if (!caught) return;
  caught = false;
  sigaction(SIGHUP, &former, nullptr);
  for (int& fd : wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  signalled = 0;
}

bool HangupSignalled() { return signalled != 0; }

int HangupWakeFd() { return wakePipe[0]; }

}  // namespace host
