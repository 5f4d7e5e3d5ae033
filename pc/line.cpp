// The buffered line between a device and its host back end: the one output
// buffer of wire bytes, its writes to the back end, the filters' translation
// both ways, the two host sources that watch the line, and the drain at close.
#include "pc/line.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/machine.h"

namespace pc {
namespace {

// Room past LineBufferBytes for what the filters send of their own (telnet
// answers), which must not wait for the device's output to drain; past it,
// their bytes are dropped, so a far end that writes but never reads cannot
// grow the buffer.
constexpr size_t ReplyBytes = 1024;
// Wire bytes taken from the back end at most in one read.
constexpr size_t ReadChunk = 1024;
// Wire bytes one device byte may become through all filters (UTF-8 and
// telnet together make at most 8).
constexpr size_t MaxEncodedBytes = 64;
// How long the close waits for the back end to take what is still buffered.
constexpr int DrainWaits = 20;
constexpr int64_t DrainWaitMicros = 100000;

}  // namespace

struct BufferedLine {
  Line Host;
  LineDevice Device;
  size_t MaxWireBytes = 1;  // wire bytes one device byte can become
  // The device bytes every filter sends as they are (all, unfiltered).
  ByteSet Kept;
  uint8_t Inputs = 0;       // the back end's modem inputs, last read
  bool Refused = false;     // the last write left bytes behind
  // Wire bytes wait from Wire[Start] to Wire[End].
  size_t Start = 0;
  size_t End = 0;
  uint8_t Wire[LineBufferBytes + ReplyBytes];
  // Received bytes, decoded, that the device had no room for yet. A filtered
  // line reads a whole chunk of wire bytes at a time (what the filters eat,
  // a flood of telnet NULs or commands, then costs one read a chunk and not
  // one a byte); an unfiltered one reads only what the device has room for,
  // so the back end keeps the rest, as its flow control expects (but after
  // a read of nothing but NULs, which are dropped). Read again only once
  // they are all taken.
  uint8_t Pending[ReadChunk];
  size_t PendingStart = 0;
  size_t PendingEnd = 0;
  // Context of the host source that watches the back end for writing.
  struct WriteWatch {
    BufferedLine* Owner;
  } Writer{this};

  ~BufferedLine() {
    for (const Filter& f : Host.Filters) f.Ops->Free(f.State);
  }
};

namespace {

// Every line open now. A line's memory is held here until it is closed, so
// one that a stopped program or a test left open is still freed at exit.
std::vector<std::unique_ptr<BufferedLine>> OpenLines;

size_t Waiting(const BufferedLine& l) { return l.End - l.Start; }

// Makes room for `count` bytes behind the waiting ones, moving them to the
// front when they do not fit; answers whether they fit within `limit`.
bool MakeRoom(BufferedLine& l, size_t count, size_t limit) {
  if (Waiting(l) + count > limit) return false;
  if (l.End + count > limit) {
    std::memmove(l.Wire, &l.Wire[l.Start], Waiting(l));
    l.End -= l.Start;
    l.Start = 0;
  }
  return true;
}

// The filters' own bytes, as they are.
void AppendOwn(BufferedLine& l, const std::string& bytes) {
  size_t n = std::min(bytes.size(), sizeof l.Wire - Waiting(l));
  MakeRoom(l, n, sizeof l.Wire);
  std::memcpy(&l.Wire[l.End], bytes.data(), n);
  l.End += n;
}

void ReadInputs(BufferedLine& l) { l.Inputs = l.Host.Ops->ModemInputs(l.Host.State); }

// Offers the buffer to the back end in one write. What it refuses waits
// while DCD is up; without carrier nobody is there to wait for, so it is
// dropped.
void Flush(BufferedLine& l) {
  if (l.End > l.Start) {
    l.Start += l.Host.Ops->Write(l.Host.State, &l.Wire[l.Start], Waiting(l));
    l.Refused = l.Start < l.End;
  }
  if (!(l.Inputs & LineDcd)) l.Start = l.End;
  if (l.Start == l.End) {
    l.Start = l.End = 0;
    l.Refused = false;
  }
}

// A device byte through every filter, the one nearest the device first,
// into out (room for MaxWireBytes).
size_t Encode(const BufferedLine& l, uint8_t byte, uint8_t* out) {
  const std::vector<Filter>& filters = l.Host.Filters;
  if (filters.size() == 1) return filters[0].Ops->Encode(filters[0].State, byte, out);
  uint8_t stages[2][MaxEncodedBytes];
  uint8_t* in = stages[0];
  in[0] = byte;
  size_t count = 1;
  for (size_t i = filters.size(); i-- > 0;) {
    uint8_t* next = in == stages[0] ? stages[1] : stages[0];
    size_t made = 0;
    for (size_t j = 0; j < count; ++j) made += filters[i].Ops->Encode(filters[i].State, in[j], &next[made]);
    in = next;
    count = made;
  }
  std::memcpy(out, in, count);
  return count;
}

// Reads of the back end at one poll while all it gave was NULs.
constexpr int NulReadsAPoll = 64;

// Reads up to `max` wire bytes and passes them through every filter, the
// one nearest the wire first; no filter makes more bytes than it is given.
// No NUL read here reaches the device: the door takes one as no key, and on
// a telnet line it is the network terminal's no-operation. A read that
// brought nothing else is followed by another of a whole chunk (what it
// brings past the device's room waits as any filtered line's does), so a
// flood of NULs costs reads and no device time, and a caller who floods
// then hangs up is found gone as soon as the back end has handed over the
// flood.
size_t Receive(BufferedLine& l, uint8_t (&bytes)[ReadChunk], size_t max) {
  size_t count = 0;
  std::string reply;
  for (int read = 0; read < NulReadsAPoll && count == 0; ++read) {
    count = l.Host.Ops->Read(l.Host.State, bytes, read == 0 ? max : ReadChunk);
    if (count == 0) break;
    for (const Filter& f : l.Host.Filters) {
      uint8_t decoded[ReadChunk];
      count = f.Ops->Decode(f.State, bytes, count, decoded, reply);
      std::memcpy(bytes, decoded, count);
      if (count == 0) break;
    }
    count = static_cast<size_t>(std::remove(bytes, bytes + count, uint8_t{0}) - bytes);
  }
  if (!reply.empty()) AppendOwn(l, reply);
  return count;
}

// The line's reading side, at every host poll: received bytes into the
// device's free room only, read when the poll found the back end readable
// (a back end without a descriptor is asked every time).
bool TakeReceived(void* context, short revents) {
  BufferedLine& l = *static_cast<BufferedLine*>(context);
  size_t room = std::min(l.Device.Room(l.Device.Context), ReadChunk);
  if (!l.Host.TypeAhead.empty()) {
    const size_t count = std::min(room, l.Host.TypeAhead.size());
    const std::string bytes = l.Host.TypeAhead.substr(0, count);
    l.Host.TypeAhead.erase(0, count);
    ReadInputs(l);
    return l.Device.Received(l.Device.Context, reinterpret_cast<const uint8_t*>(bytes.data()), count);
  }
  bool readable = (revents & (POLLIN | POLLHUP | POLLERR)) || l.Host.Ops->ReadFd(l.Host.State) < 0;
  if (room && readable && l.PendingStart == l.PendingEnd) {
    l.PendingStart = 0;
    l.PendingEnd = Receive(l, l.Pending, l.Host.Filters.empty() ? room : ReadChunk);
  }
  const size_t count = std::min(room, l.PendingEnd - l.PendingStart);
  uint8_t bytes[ReadChunk];
  std::memcpy(bytes, l.Pending + l.PendingStart, count);
  l.PendingStart += count;
  ReadInputs(l);  // a read can find the caller gone
  return l.Device.Received(l.Device.Context, bytes, count);
}

bool HasPending(const BufferedLine& l) { return l.PendingStart != l.PendingEnd || !l.Host.TypeAhead.empty(); }

// Watched for reading while the device has room and no bytes read before
// wait for it; those make the source due at once instead.
short ReadEvents(void* context) {
  const BufferedLine& l = *static_cast<BufferedLine*>(context);
  if (l.Device.Room(l.Device.Context) == 0 || HasPending(l)) return 0;
  return l.Host.Ops->ReadFd(l.Host.State) >= 0 ? POLLIN : 0;
}

int64_t ReadDeadline(void* context) {
  const BufferedLine& l = *static_cast<BufferedLine*>(context);
  const bool pendingFits = HasPending(l) && l.Device.Room(l.Device.Context) > 0;
  return l.Device.Due(l.Device.Context) || pendingFits ? HostNow() : -1;
}

// The line's writing side, at every host poll: the buffer goes to the back
// end, then what the device held for want of room follows into the buffer;
// without carrier that is offered at once, so nothing stays behind.
bool TakeWritable(void* context, short) {
  BufferedLine& l = *static_cast<BufferedLine::WriteWatch*>(context)->Owner;
  Flush(l);
  ReadInputs(l);  // a write can find the caller gone
  bool changed = l.Device.Writable(l.Device.Context);
  if (!(l.Inputs & LineDcd)) Flush(l);
  return changed;
}

// The back end's write descriptor is watched only once it has refused
// bytes; bytes it has not been offered yet make the source due at once
// instead, so they go out before the machine blocks and a writable back end
// never wakes an idle machine.
short WriteEvents(void* context) {
  return static_cast<BufferedLine::WriteWatch*>(context)->Owner->Refused ? POLLOUT : 0;
}

int64_t WriteDeadline(void* context) {
  const BufferedLine& l = *static_cast<BufferedLine::WriteWatch*>(context)->Owner;
  return l.End > l.Start && !l.Refused ? HostNow() : -1;
}

}  // namespace

BufferedLine* OpenLine(Line line, const LineDevice& device) {
  // Default-initialised: the buffers are read only where written, so their
  // 6 KB are not cleared (nor their pages touched) at every start.
  BufferedLine* l = OpenLines.emplace_back(std::unique_ptr<BufferedLine>(new BufferedLine)).get();
  l->Host = std::move(line);
  l->Device = device;
  // The type-ahead follows the rule Receive keeps: no NUL reaches the device.
  std::erase(l->Host.TypeAhead, '\0');
  for (const Filter& f : l->Host.Filters) l->MaxWireBytes *= f.Ops->MaxWireBytes;
  l->Kept.fill(true);
  for (const Filter& f : l->Host.Filters)
    for (size_t byte = 0; byte < l->Kept.size(); ++byte) l->Kept[byte] = l->Kept[byte] && (*f.Ops->KeptBytes)[byte];
  std::string opening;
  for (const Filter& f : l->Host.Filters) f.Ops->Open(f.State, opening);
  AppendOwn(*l, opening);
  ReadInputs(*l);
  const LineOps& ops = *l->Host.Ops;
  AddHostSource(HostSource{ops.ReadFd(l->Host.State), ReadEvents, TakeReceived, l, ReadDeadline});
  AddHostSource(HostSource{ops.WriteFd(l->Host.State), WriteEvents, TakeWritable, &l->Writer, WriteDeadline});
  return l;
}

namespace {
// LineSend for all but one byte kept as it is with room behind the waiting
// ones; kept out of line so that case saves no registers.
[[gnu::noinline]] size_t SendBytes(BufferedLine& l, const uint8_t* bytes, size_t count) {
  if (l.Host.Filters.empty()) {
    size_t n = std::min(count, LineBufferBytes - std::min(Waiting(l), LineBufferBytes));
    if (l.End + n > sizeof l.Wire) MakeRoom(l, n, sizeof l.Wire);
    std::memcpy(&l.Wire[l.End], bytes, n);
    l.End += n;
    return n;
  }
  size_t taken = 0;
  for (; taken < count && MakeRoom(l, l.MaxWireBytes, LineBufferBytes); ++taken) {
    if (l.Kept[bytes[taken]])
      l.Wire[l.End++] = bytes[taken];
    else
      l.End += Encode(l, bytes[taken], &l.Wire[l.End]);
  }
  return taken;
}
// One byte for SendBytes, out of line so that only this rarer path takes
// an address (and so carries a stack guard).
[[gnu::noinline]] size_t SendOneByte(BufferedLine& l, uint8_t byte) { return SendBytes(l, &byte, 1); }
}  // namespace

size_t LineSend(BufferedLine* line, const uint8_t* bytes, size_t count) {
  return count == 1 ? LineSendByte(line, bytes[0]) : SendBytes(*line, bytes, count);
}

bool LineSendByte(BufferedLine* line, uint8_t byte) {
  BufferedLine& l = *line;
  // The usual case: a byte the filters send as it is (any byte, unfiltered),
  // with room for the most a byte can become, as SendBytes asks.
  if (l.Kept[byte] && Waiting(l) + l.MaxWireBytes <= LineBufferBytes && l.End < sizeof l.Wire) {
    l.Wire[l.End++] = byte;
    return true;
  }
  return SendOneByte(l, byte) == 1;
}

uint8_t LineModemInputs(const BufferedLine* line) { return line->Inputs; }

void LineSetModemOutputs(BufferedLine* line, bool dtr, bool rts) {
  Flush(*line);
  line->Host.Ops->SetModemOutputs(line->Host.State, dtr, rts);
}

void LineSetFrame(BufferedLine* line, int32_t baud, uint8_t lcr) {
  Flush(*line);
  line->Host.Ops->SetFrame(line->Host.State, baud, lcr);
}

// A filter that sends breaks its own way puts the break behind the waiting
// bytes; the back end's break follows them.
void LineSendBreak(BufferedLine* line) {
  BufferedLine& l = *line;
  for (const Filter& f : l.Host.Filters) {
    std::string wire;
    if (f.Ops->SendBreak(f.State, wire)) {
      AppendOwn(l, wire);
      Flush(l);
      return;
    }
  }
  Flush(l);
  l.Host.Ops->SendBreak(l.Host.State);
}

void CloseLine(BufferedLine* line) {
  BufferedLine& l = *line;
  RemoveHostSource(&l);
  RemoveHostSource(&l.Writer);
  for (int i = 0; i < DrainWaits; ++i) {
    Flush(l);
    ReadInputs(l);
    l.Device.Writable(l.Device.Context);
    Flush(l);
    if (l.Start == l.End && !l.Device.Held(l.Device.Context)) break;
    pollfd p = {l.Host.Ops->WriteFd(l.Host.State), POLLOUT, 0};
    if (p.fd < 0) break;
    // A back end that does not become writable within one wait has a far
    // end that stopped reading: the end of the run does not wait on it again.
    if (Config().Clock.Wait(&p, 1, DrainWaitMicros) <= 0) break;
  }
  l.Host.Ops->Close(l.Host.State);
  std::erase_if(OpenLines, [&](const std::unique_ptr<BufferedLine>& open) { return open.get() == &l; });
}

}  // namespace pc
