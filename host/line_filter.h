// What the telnet and utf8 filters share. A filter is a line over an inner
// line. The bytes it has translated for the wire but the inner line has not
// accepted yet wait in its pending buffer, which is bounded: Write answers
// only what the filter consumed, so a caller that stops reading stops the
// UART as it would without the filter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/line.h"

namespace host {

constexpr size_t PendingLimit = 4096;

// Hands the inner line what it takes of pending (or, with nothing pending,
// lets an inner line that holds bytes pass them on).
void FlushPending(pc::Line inner, std::string& pending);

// Whether a line holds accepted bytes (pc::LineOps::Holding).
bool LineHolds(pc::Line line);

// A filter holds its pending bytes and whatever its inner line holds.
template <class F>
bool FilterHolding(void* f) {
  F* filter = static_cast<F*>(f);
  return !filter->Pending.empty() || LineHolds(filter->Inner);
}

// What a filter's Read starts with: pending output handed on first, then up
// to `max` bytes (at most WireChunk) read from the inner line into wire.
constexpr size_t WireChunk = 1024;
size_t ReadWire(pc::Line inner, std::string& pending, char (&wire)[WireChunk], size_t max);

// Translates bytes with `encode` (which appends to pending) while pending is
// under the limit, between flushes; answers how many bytes it took.
size_t WriteThrough(pc::Line inner, std::string& pending, const uint8_t* buf, size_t count,
                    void (*encode)(void* filter, uint8_t byte), void* filter);

// Gives the inner line a little real time to take what is still pending
// (output written just before the end), then closes it.
void DrainAndClose(pc::Line inner, std::string& pending);

// The operations a filter F (with a member pc::Line Inner) passes through.
template <class F>
int InnerReadFd(void* f) {
  pc::Line& in = static_cast<F*>(f)->Inner;
  return in.Ops->ReadFd(in.State);
}
template <class F>
int InnerWriteFd(void* f) {
  pc::Line& in = static_cast<F*>(f)->Inner;
  return in.Ops->WriteFd(in.State);
}
template <class F>
uint8_t InnerModemInputs(void* f) {
  pc::Line& in = static_cast<F*>(f)->Inner;
  return in.Ops->ModemInputs(in.State);
}
template <class F>
void InnerSetModemOutputs(void* f, bool dtr, bool rts) {
  pc::Line& in = static_cast<F*>(f)->Inner;
  in.Ops->SetModemOutputs(in.State, dtr, rts);
}
template <class F>
void InnerSetFrame(void* f, int32_t baud, uint8_t lcr) {
  pc::Line& in = static_cast<F*>(f)->Inner;
  in.Ops->SetFrame(in.State, baud, lcr);
}
template <class F>
void InnerSendBreak(void* f) {
  pc::Line& in = static_cast<F*>(f)->Inner;
  in.Ops->SendBreak(in.State);
}

}  // namespace host
