// SIGHUP caught as a hang-up of every caller line.
#include "host/line_hangup.h"

#include <signal.h>

namespace host {
namespace {

volatile sig_atomic_t signalled;
bool caught;
struct sigaction former;

void OnHangup(int) { signalled = 1; }

}  // namespace

void CatchHangupSignal() {
  if (caught) return;
  caught = true;
  struct sigaction action = {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, &former);
}

void ReleaseHangupSignal() {
  if (!caught) return;
  caught = false;
  sigaction(SIGHUP, &former, nullptr);
  signalled = 0;
}

void IgnoreHangupSignal() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (caught)
    former = ignore;  // the handler stays until the lines are closed
  else
    sigaction(SIGHUP, &ignore, nullptr);
}

bool HangupSignalled() { return signalled != 0; }

}  // namespace host
