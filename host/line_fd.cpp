// The line over connected descriptors and its carrier.
#include "host/line_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "host/line_hangup.h"
#include "host/line_io.h"
#include "host/line_tty.h"

namespace host {
namespace {

struct FdLine {
  int In;
  int Out;
  bool Owned;
  bool HungUp = false;
  int InFlags;
  int OutFlags;
  SavedTty InTty;
  SavedTty OutTty;
};

FdLine* Of(void* line) { return static_cast<FdLine*>(line); }

bool Gone(const FdLine* l) { return l->HungUp || HangupSignalled(); }

// Past its end a descriptor stays readable; it is watched no more.
int ReadFd(void* line) { return Of(line)->HungUp ? -1 : Of(line)->In; }
int WriteFd(void* line) { return Of(line)->Out; }

size_t Read(void* line, uint8_t* buf, size_t max) {
  FdLine* l = Of(line);
  if (l->HungUp) return 0;
  return ReadLineBytes(l->In, buf, max, l->HungUp);
}

// Once the caller is gone, bytes go nowhere, as they leave a UART whose
// modem has lost the carrier.
size_t Write(void* line, const uint8_t* buf, size_t count) {
  FdLine* l = Of(line);
  if (Gone(l)) return count;
  return WriteLineBytes(l->Out, buf, count, l->HungUp);
}

uint8_t ModemInputs(void* line) {
  return pc::LineCts | pc::LineDsr | (Gone(Of(line)) ? 0 : pc::LineDcd);
}

void Close(void* line) {
  FdLine* l = Of(line);
  RestoreTty(l->OutTty);
  RestoreTty(l->InTty);
  fcntl(l->Out, F_SETFL, l->OutFlags);
  fcntl(l->In, F_SETFL, l->InFlags);
  if (l->Owned) {
    close(l->In);
    if (l->Out != l->In) close(l->Out);
  }
  delete l;
}

const pc::LineOps Ops = {ReadFd,      WriteFd,     Read, Write, ModemInputs, IgnoreModemOutputs,
                         IgnoreFrame, IgnoreBreak, Close};

}  // namespace

pc::Line OpenFdLine(int in, int out, bool owned) {
  signal(SIGPIPE, SIG_IGN);
  auto* l = new FdLine();
  l->In = in;
  l->Out = out;
  l->Owned = owned;
  l->InFlags = fcntl(in, F_GETFL);
  l->OutFlags = fcntl(out, F_GETFL);
  fcntl(in, F_SETFL, l->InFlags | O_NONBLOCK);
  fcntl(out, F_SETFL, l->OutFlags | O_NONBLOCK);
  MakeRaw(in, &l->InTty);
  if (out != in) MakeRaw(out, &l->OutTty);
  return {&Ops, l, {}, {}};
}

}  // namespace host
