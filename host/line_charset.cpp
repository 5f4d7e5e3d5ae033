// The probe on a door's line: filters both ways, a host source for the
// answers and the type-ahead, the decision logged.
#include "host/line_charset.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/line_hangup.h"
#include "host/line_telnet.h"
#include "host/line_utf8.h"
#include "host/log.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr size_t ReadChunk = 1024;

struct ProbeWait {
  pc::Line* Line = nullptr;
  CharsetProbe Probe;
  std::string Out;        // wire bytes the back end has not taken yet
  std::string TypeAhead;  // the caller's other bytes, decoded
  bool Gone = false;
};

bool TypeAheadFull(const ProbeWait& w) { return w.TypeAhead.size() >= ProbeTypeAheadBytes; }

void Flush(ProbeWait& w) {
  if (w.Out.empty()) return;
  const pc::LineOps& ops = *w.Line->Ops;
  w.Out.erase(0, ops.Write(w.Line->State, reinterpret_cast<const uint8_t*>(w.Out.data()), w.Out.size()));
}

// Bytes the door would send, through every filter, the one nearest the
// door first.
void Send(ProbeWait& w, std::string_view bytes) {
  std::string wire(bytes);
  const std::vector<pc::Filter>& filters = w.Line->Filters;
  for (size_t i = filters.size(); i-- > 0;) {
    std::string next;
    for (char c : wire) {
      uint8_t out[64];
      next.append(reinterpret_cast<char*>(out), filters[i].Ops->Encode(filters[i].State, static_cast<uint8_t>(c), out));
    }
    wire = next;
  }
  w.Out += wire;
  Flush(w);
}

// What telnet has told so far into the probe; once decided, telnet is told
// the set is settled.
void TakeTelnetTerminal(ProbeWait& w) {
  for (const pc::Filter& f : w.Line->Filters) {
    if (TelnetTerminal* terminal = TelnetFilterTerminal(f)) {
      w.Probe.TerminalType = terminal->Type;
      w.Probe.AcceptedCharset = terminal->AcceptedCharset;
      w.Probe.CharsetPending = terminal->CharsetPending;
      terminal->Settled = w.Probe.Decided;
    }
  }
}

// The line is not watched once the type-ahead is full: the probe then waits
// out its deadline, and what the caller sends waits on the line.
short Events(void* context) { return TypeAheadFull(*static_cast<ProbeWait*>(context)) ? 0 : POLLIN; }

bool Take(void* context, short) {
  ProbeWait& w = *static_cast<ProbeWait*>(context);
  if (TypeAheadFull(w)) return false;
  const pc::LineOps& ops = *w.Line->Ops;
  uint8_t bytes[ReadChunk];
  size_t count = ops.Read(w.Line->State, bytes, std::min(sizeof bytes, ProbeTypeAheadBytes - w.TypeAhead.size()));
  std::string reply;
  for (const pc::Filter& f : w.Line->Filters) {
    if (count == 0) break;
    uint8_t decoded[ReadChunk];
    count = f.Ops->Decode(f.State, bytes, count, decoded, reply);
    std::memcpy(bytes, decoded, count);
  }
  w.Out += reply;
  Flush(w);
  TakeTelnetTerminal(w);
  w.TypeAhead += TakeCharsetProbeBytes(w.Probe, std::string_view(reinterpret_cast<char*>(bytes), count));
  w.Gone = !(ops.ModemInputs(w.Line->State) & pc::LineDcd);
  return count > 0;
}

int64_t Deadline(void* context) { return static_cast<ProbeWait*>(context)->Probe.DeadlineMicros; }

}  // namespace

LineCharsetFound FindLineCharset(pc::Line& line) {
  ProbeWait w;
  w.Line = &line;
  std::string opening;
  for (const pc::Filter& f : line.Filters) f.Ops->Open(f.State, opening);
  w.Out = opening;
  Send(w, StartCharsetProbe(w.Probe, pc::HostNow()));
  pc::AddHostSource({line.Ops->ReadFd(line.State), Events, Take, &w, Deadline});
  while (!w.Gone && !HangupSignalled() && !DecideCharset(w.Probe, pc::HostNow())) pc::Service();
  pc::RemoveHostSource(&w);
  LineCharsetFound found;
  found.TypeAhead = w.TypeAhead + w.Probe.Partial;  // an ESC the probe held for a report is a key too
  if (!w.Probe.Decided) return found;  // the caller left
  TakeTelnetTerminal(w);
  Send(w, CharsetProbeErase(w.Probe));
  Log("caller's terminal: " + std::string(CharsetName(w.Probe.Result)) + " (" + w.Probe.Reason + ")");
  found.Result = w.Probe.Result;
  if (found.Result == Charset::Utf8) {
    const pc::Filter utf8 = Utf8Filter();
    std::string decoded(found.TypeAhead.size(), '\0'), reply;
    decoded.resize(utf8.Ops->Decode(utf8.State, reinterpret_cast<const uint8_t*>(found.TypeAhead.data()),
                                    found.TypeAhead.size(), reinterpret_cast<uint8_t*>(decoded.data()), reply));
    found.TypeAhead = decoded;
    found.Filter = utf8;
  }
  return found;
}

}  // namespace host
