/*
 * Connects a UART to a test through one MemoryLine: the callbacks in MemoryLineOps get it as their
 * state pointer, and the test's functions change the same object. Typed bytes go into Incoming and
 * leave it in Read. Written bytes pass the WriteRoom limit in Write and reach Sent unless they are
 * to go unrecorded.
 */
#include "pc/testing/memory_line.h"

#include <algorithm>
#include <deque>

#include "pc/machine.h"
#include "pc/ports.h"

namespace pc::testing {
namespace {

std::deque<MemoryLine> Lines;  // a deque keeps every line where it was made

MemoryLine& Of(void* line) { return *static_cast<MemoryLine*>(line); }

int NoDescriptor(void*) { return -1; }
int WriteFd(void* state) { return Of(state).WriteFd; }

size_t Read(void* state, uint8_t* buf, size_t max) {
  MemoryLine& line = Of(state);
  size_t n = std::min(max, line.Incoming.size());
  std::copy_n(line.Incoming.begin(), n, buf);
  line.Incoming.erase(0, n);
  return n;
}

size_t Write(void* state, const uint8_t* buf, size_t count) {
  MemoryLine& line = Of(state);
  // Counted even when no byte is taken, so a test can see a refused attempt.
  line.Writes++;
  line.LastWriteAt = HostNow();
  size_t n = std::min(count, line.WriteRoom);
  // Unrecorded bytes come off the front: with Unrecorded at 3 and 5 bytes taken, the first 3 are
  // dropped and the last 2 go to Sent.
  size_t unrecorded = std::min(n, line.Unrecorded);
  line.Unrecorded -= unrecorded;
  line.Sent.append(reinterpret_cast<const char*>(buf) + unrecorded, n - unrecorded);
  // SIZE_MAX stands for no limit and is not counted down; a room of 4 falls to 1 after 3 bytes.
  if (line.WriteRoom != SIZE_MAX) line.WriteRoom -= n;
  return n;
}

uint8_t ModemInputs(void* state) { return Of(state).Inputs; }

void SetModemOutputs(void* state, bool dtr, bool rts) {
  Of(state).Dtr = dtr;
  Of(state).Rts = rts;
}

void SetFrame(void* state, int32_t baud, uint8_t lcr) {
  MemoryLine& line = Of(state);
  line.Baud = baud;
  line.Lcr = lcr;
  line.FrameChanges++;
}

void SendBreak(void* state) { Of(state).Breaks++; }

void Close(void* state) { Of(state).Closed = true; }

const LineOps MemoryLineOps = {NoDescriptor,    WriteFd,  Read,      Write, ModemInputs,
                               SetModemOutputs, SetFrame, SendBreak, Close};

}  // namespace

MemoryLine& NewMemoryLine() { return Lines.emplace_back(); }

Line LineOf(MemoryLine& line) { return Line{&MemoryLineOps, &line, {}, {}}; }

void Type(MemoryLine& line, std::string_view bytes) { line.Incoming.append(bytes); }

void SetInputs(MemoryLine& line, uint8_t inputs, bool on) {
  line.Inputs = on ? (line.Inputs | inputs) : (line.Inputs & ~inputs);
}

void HangUp(MemoryLine& line) { SetInputs(line, LineDcd, false); }

void StopAccepting(MemoryLine& line) { line.WriteRoom = 0; }

void ResumeAccepting(MemoryLine& line) { line.WriteRoom = SIZE_MAX; }

// Each write to THR is a service point; noted activity keeps the machine from
// idling (and so the fake clock from moving) while the buffer fills.
void StallTransmitter(MemoryLine& line, uint16_t base) {
  TakeHostEvents();
  StopAccepting(line);
  // As many bytes as the loop writes, so the filler does not show in Sent once the line accepts
  // again. They are added because some may still be outstanding from before.
  line.Unrecorded += LineBufferBytes;
  for (size_t i = 0; i < LineBufferBytes; ++i) {
    NoteActivity();
    Out(base, '~');
  }
}

}  // namespace pc::testing
