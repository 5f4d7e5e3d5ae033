// The pending buffer that the telnet and utf8 filters share.
#include "host/line_filter.h"

#include <poll.h>

#include <algorithm>

namespace host {

// Holding is optional in the operations table; a line without it counts as holding nothing.
bool LineHolds(pc::Line line) { return line.Ops->Holding != nullptr && line.Ops->Holding(line.State); }

void FlushPending(pc::Line inner, std::string& pending) {
  if (pending.empty()) {
    // A write of no bytes is the nudge that lets the inner line pass on what it holds.
    if (LineHolds(inner)) inner.Ops->Write(inner.State, nullptr, 0);
    return;
  }
  size_t taken = inner.Ops->Write(inner.State, reinterpret_cast<const uint8_t*>(pending.data()),
                                  pending.size());
  // A partial write keeps the untaken tail, in order, for the next flush.
  pending.erase(0, taken);
}

size_t WriteThrough(pc::Line inner, std::string& pending, const uint8_t* buf, size_t count,
                    void (*encode)(void* filter, uint8_t byte), void* filter) {
  // Flushing first makes room under PendingLimit; if pending stays full, nothing is encoded and
  // the answer is 0.
  FlushPending(inner, pending);
  size_t taken = 0;
  while (taken < count && pending.size() < PendingLimit) encode(filter, buf[taken++]);
  FlushPending(inner, pending);
  return taken;
}

void DrainAndClose(pc::Line inner, std::string& pending) {
  // 20 waits of 100 ms bound the drain to about two seconds.
  constexpr int Waits = 20;
  constexpr int WaitMillis = 100;
  FlushPending(inner, pending);
  for (int i = 0; i < Waits && !pending.empty(); ++i) {
    pollfd p = {inner.Ops->WriteFd(inner.State), POLLOUT, 0};
    // poll ignores a negative descriptor and would just sleep out each wait.
    if (p.fd < 0) break;
    poll(&p, 1, WaitMillis);
    FlushPending(inner, pending);
  }
  inner.Ops->Close(inner.State);
}

size_t ReadWire(pc::Line inner, std::string& pending, char (&wire)[WireChunk], size_t max) {
  FlushPending(inner, pending);
  return inner.Ops->Read(inner.State, reinterpret_cast<uint8_t*>(wire), std::min(max, WireChunk));
}

}  // namespace host
