// The telnet filter: option negotiation, IAC doubling and Enter as one CR.
#include "host/line_telnet.h"

#include <cstring>
#include <string>

#include "host/line_filter.h"
#include "host/telnet_options.h"

namespace host {
namespace {

struct TelnetLine {
  pc::Line Inner;
  std::string Pending;   // wire bytes the inner line has not taken yet
  std::string Received;  // the caller's data decoded from one read
  bool AfterCr = false;  // the last data byte was CR
  telnet_t* Telnet = nullptr;
};

TelnetLine* Of(void* line) { return static_cast<TelnetLine*>(line); }

// The NUL or LF that follows a CR belongs to the Enter key.
void TakeData(TelnetLine* t, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    bool partOfEnter = t->AfterCr && (c == '\0' || c == '\n');
    t->AfterCr = c == '\r';
    if (!partOfEnter) t->Received += c;
  }
}

void OnEvent(telnet_t*, telnet_event_t* event, void* line) {
  TelnetLine* t = Of(line);
  if (event->type == TELNET_EV_DATA) TakeData(t, event->data.buffer, event->data.size);
  if (event->type == TELNET_EV_SEND) t->Pending.append(event->data.buffer, event->data.size);
}

// Decoding never yields more bytes than it reads, so what one read of at
// most `max` wire bytes gives fits the caller's buffer.
size_t Read(void* line, uint8_t* buf, size_t max) {
  TelnetLine* t = Of(line);
  char wire[WireChunk];
  size_t n = ReadWire(t->Inner, t->Pending, wire, max);
  if (n == 0) return 0;
  t->Received.clear();
  telnet_recv(t->Telnet, wire, n);
  FlushPending(t->Inner, t->Pending);  // answers to the client's negotiation
  std::memcpy(buf, t->Received.data(), t->Received.size());
  return t->Received.size();
}

void Encode(void* line, uint8_t byte) {
  char c = static_cast<char>(byte);
  telnet_send(Of(line)->Telnet, &c, 1);
}

size_t Write(void* line, const uint8_t* buf, size_t count) {
  TelnetLine* t = Of(line);
  return WriteThrough(t->Inner, t->Pending, buf, count, Encode, t);
}

void SendBreak(void* line) {
  TelnetLine* t = Of(line);
  telnet_iac(t->Telnet, TELNET_BREAK);
  FlushPending(t->Inner, t->Pending);
}

void Close(void* line) {
  TelnetLine* t = Of(line);
  DrainAndClose(t->Inner, t->Pending);
  telnet_free(t->Telnet);
  delete t;
}

const pc::LineOps Ops = {InnerReadFd<TelnetLine>,
                         InnerWriteFd<TelnetLine>,
                         Read,
                         Write,
                         InnerModemInputs<TelnetLine>,
                         InnerSetModemOutputs<TelnetLine>,
                         InnerSetFrame<TelnetLine>,
                         SendBreak,
                         Close,
                         FilterHolding<TelnetLine>};

}  // namespace

pc::Line WrapTelnet(pc::Line inner, bool offer) {
  auto* t = new TelnetLine();
  t->Inner = inner;
  t->Telnet = telnet_init(TelnetOptions, OnEvent, 0, t);
  if (offer) {
    OfferTelnetOptions(t->Telnet);
    FlushPending(inner, t->Pending);
  }
  return {&Ops, t};
}

}  // namespace host
