// Host signals noted by the handler and acted on at service points.
#include "host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "pc/machine.h"

namespace host {
namespace {

// Signal numbers index Actions directly, which leaves room for 1 to 64.
constexpr int MaxSignal = 65;
void (*Actions[MaxSignal])(int);
int Pipe[2] = {-1, -1};

// Runs in the middle of whatever was interrupted, so it calls only write, which a signal handler
// may use, and puts errno back for the interrupted code.
void NoteSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  (void)!write(Pipe[1], &byte, 1);  // a full pipe already holds a wake-up
  errno = saved;
}

bool TakeSignals(void*, short revents) {
  if (!(revents & POLLIN)) return false;
  unsigned char bytes[64];
  bool any = false;
  ssize_t count;
  // The pipe is non-blocking, so read fails once it is empty and ends the loop instead of hanging.
  while ((count = read(Pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      if (Actions[bytes[i]]) Actions[bytes[i]](bytes[i]), any = true;
    }
  }
  return any;
}

}  // namespace

void WatchSignal(int signal, void (*action)(int signal)) {
  // The pipe must exist before the handler is installed, as the handler writes to it.
  if (Pipe[0] < 0) {
    if (pipe2(Pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    pc::AddHostSource({Pipe[0], nullptr, TakeSignals, Pipe, nullptr});
  }
  Actions[signal] = action;
  struct sigaction handling = {};
  handling.sa_handler = NoteSignal;
  sigemptyset(&handling.sa_mask);
  sigaction(signal, &handling, nullptr);
}

void StopWatchingSignals() {
  if (Pipe[0] < 0) return;
  // Default handling returns before the pipe closes, so no handler can write to a closed
  // descriptor.
  for (int number = 1; number < MaxSignal; ++number) {
    if (Actions[number]) ::signal(number, SIG_DFL), Actions[number] = nullptr;
  }
  pc::RemoveHostSource(Pipe);
  close(Pipe[0]);
  close(Pipe[1]);
  Pipe[0] = Pipe[1] = -1;
}

}  // namespace host
