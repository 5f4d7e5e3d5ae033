// The telnet filter: libtelnet between the line's buffer and the caller's
// client, with the Enter key folded to one CR.
#include "host/line_telnet.h"

#include <cstring>
#include <string>

#include "host/telnet_options.h"

namespace host {
namespace {

struct TelnetFilterState {
  telnet_t* Telnet = nullptr;
  bool Offer = false;
  bool AskTerminal = false;
  bool Opened = false;  // the opening bytes went out
  TelnetTerminal Terminal;
  bool AfterCr = false;  // the last data byte was CR
  // Where libtelnet's events go during a call: encoded wire bytes into
  // Encoded, the client's data into Decoded, anything else sent into Reply.
  uint8_t* Encoded = nullptr;
  uint8_t* Decoded = nullptr;
  size_t Count = 0;
  std::string* Reply = nullptr;
};

TelnetFilterState* Of(void* filter) { return static_cast<TelnetFilterState*>(filter); }

// The NUL or LF that follows a CR belongs to the Enter key; any other NUL is
// the network terminal's no-operation and is no key either.
void TakeData(TelnetFilterState* t, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    bool partOfEnter = t->AfterCr && (c == '\0' || c == '\n');
    t->AfterCr = c == '\r';
    if (!partOfEnter && c != '\0') t->Decoded[t->Count++] = static_cast<uint8_t>(c);
  }
}

void OnEvent(telnet_t*, telnet_event_t* event, void* filter) {
  TelnetFilterState* t = Of(filter);
  if (t->AskTerminal) TakeTelnetTerminalEvent(t->Telnet, event, t->Terminal);
  if (event->type == TELNET_EV_DATA && t->Decoded) TakeData(t, event->data.buffer, event->data.size);
  if (event->type != TELNET_EV_SEND) return;
  if (t->Encoded) {
    std::memcpy(t->Encoded + t->Count, event->data.buffer, event->data.size);
    t->Count += event->data.size;
  } else if (t->Reply) {
    t->Reply->append(event->data.buffer, event->data.size);
  }
}

void Open(void* filter, std::string& wire) {
  TelnetFilterState* t = Of(filter);
  if (t->Opened) return;
  t->Opened = true;
  t->Reply = &wire;
  if (t->Offer) OfferTelnetOptions(t->Telnet);
  if (t->AskTerminal) AskTelnetTerminal(t->Telnet);
  t->Reply = nullptr;
}

size_t Encode(void* filter, uint8_t byte, uint8_t* out) {
  TelnetFilterState* t = Of(filter);
  char c = static_cast<char>(byte);
  t->Encoded = out;
  t->Count = 0;
  telnet_send(t->Telnet, &c, 1);
  t->Encoded = nullptr;
  return t->Count;
}

// Decoding never yields more bytes than it reads.
size_t Decode(void* filter, const uint8_t* wire, size_t count, uint8_t* out, std::string& reply) {
  TelnetFilterState* t = Of(filter);
  t->Decoded = out;
  t->Count = 0;
  t->Reply = &reply;
  telnet_recv(t->Telnet, reinterpret_cast<const char*>(wire), count);
  t->Decoded = nullptr;
  t->Reply = nullptr;
  return t->Count;
}

bool SendBreak(void* filter, std::string& wire) {
  TelnetFilterState* t = Of(filter);
  t->Reply = &wire;
  telnet_iac(t->Telnet, TELNET_BREAK);
  t->Reply = nullptr;
  return true;
}

void Free(void* filter) {
  telnet_free(Of(filter)->Telnet);
  delete Of(filter);
}

// A data byte 0xFF goes out as IAC IAC; every other one as it is.
constexpr pc::ByteSet KeptBytes = [] {
  pc::ByteSet kept{};
  kept.fill(true);
  kept[TELNET_IAC] = false;
  return kept;
}();

const pc::FilterOps Ops = {2, &KeptBytes, Open, Encode, Decode, SendBreak, Free};

}  // namespace

pc::Filter TelnetFilter(bool offer, bool askTerminal) {
  auto* t = new TelnetFilterState();
  t->Offer = offer;
  t->AskTerminal = askTerminal;
  t->Telnet = telnet_init(TelnetOptions(askTerminal), OnEvent, 0, t);
  return {&Ops, t};
}

TelnetTerminal* TelnetFilterTerminal(const pc::Filter& filter) {
  return filter.Ops == &Ops ? &Of(filter.State)->Terminal : nullptr;
}

}  // namespace host
