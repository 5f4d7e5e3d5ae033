// The telnet option tables, the offers a listener opens with, and the
// terminal type and character-set exchange.
#include "host/telnet_options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace host {
namespace {

constexpr unsigned char Charset = 42;  // RFC 2066
constexpr char CharsetRequest = 1, CharsetAccepted = 2, CharsetRejected = 3;
// The sets the door can serve, in the order it prefers them.
constexpr std::string_view Offered[] = {"UTF-8", "IBM437", "CP437"};
// A terminal type or character-set name longer than this is no name.
constexpr size_t MaxNameBytes = 40;

// Each row gives an option, the door's side (WILL or WONT) and the client's side (DO or DONT);
// libtelnet stops at the -1 row. The door echoes and the client must not, or typed characters
// would show twice.
const telnet_telopt_t Plain[] = {{TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
                                 {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                 {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                 {-1, 0, 0}};
// Adds to Plain the terminal type, which the door asks for but does not give, and the character
// set, which either side may open.
const telnet_telopt_t Asking[] = {{TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
                                  {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                  {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                  {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
                                  {Charset, TELNET_WILL, TELNET_DO},
                                  {-1, 0, 0}};

// Printable ASCII of a sensible length, or nothing.
std::string Name(std::string_view text) {
  if (text.empty() || text.size() > MaxNameBytes) return "";
  // A byte above 0x7F is negative where char is signed and fails the first test; where char is
  // unsigned it fails the second.
  for (char c : text)
    if (c <= ' ' || c > '~') return "";
  return std::string(text);
}

void SendCharset(telnet_t* telnet, char code, std::string_view text) {
  std::string body(1, code);
  body += text;
  telnet_subnegotiation(telnet, Charset, body.data(), body.size());
}

// The client's own request "REQUEST [TTABLE ...] sep name sep name ...":
// the first of the offered sets it names is accepted.
void AnswerRequest(telnet_t* telnet, std::string_view list, TelnetTerminal& terminal) {
  // Once the terminal is settled, a late request may no longer change its character set.
  if (terminal.Settled) return SendCharset(telnet, CharsetRejected, "");
  // The tag has 8 characters and the version is 1 byte, hence 9; the minimum covers a list that
  // ends right after the tag.
  if (list.starts_with("[TTABLE]")) list.remove_prefix(std::min<size_t>(9, list.size()));  // and its version
  if (list.empty()) return SendCharset(telnet, CharsetRejected, "");
  const char separator = list[0];
  // The door's order decides, not the client's: for ";CP437;UTF-8" the first pass looks for UTF-8
  // and accepts it, although CP437 comes first.
  for (std::string_view offered : Offered) {
    for (size_t at = 1; at <= list.size();) {
      size_t end = list.find(separator, at);
      if (end == std::string_view::npos) end = list.size();
      const std::string name = Name(list.substr(at, end - at));
      // Only the client's name is put in upper case, so the entries in Offered must be upper case.
      if (!name.empty() && name.size() == offered.size() &&
          std::equal(name.begin(), name.end(), offered.begin(),
                     [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
        // Kept and sent back in the client's own spelling, such as "utf-8".
        terminal.AcceptedCharset = name;
        // The client's request settles the matter, so an answer to the door's own request is no
        // longer awaited.
        terminal.CharsetPending = false;
        return SendCharset(telnet, CharsetAccepted, name);
      }
      at = end + 1;
    }
  }
  SendCharset(telnet, CharsetRejected, "");
}

void TakeCharset(telnet_t* telnet, std::string_view body, TelnetTerminal& terminal) {
  if (body.empty()) return;
  const std::string_view rest = body.substr(1);
  if (body[0] == CharsetRequest) return AnswerRequest(telnet, rest, terminal);
  // An unusable name is stored as empty, yet the exchange still counts as answered.
  if (body[0] == CharsetAccepted) terminal.AcceptedCharset = Name(rest);
  if (body[0] == CharsetAccepted || body[0] == CharsetRejected) terminal.CharsetPending = false;
}

}  // namespace

const telnet_telopt_t* TelnetOptions(bool askTerminal) { return askTerminal ? Asking : Plain; }

void OfferTelnetOptions(telnet_t* telnet) {
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  // Binary is negotiated for each direction by itself: WILL covers what the door sends, DO what it
  // receives. Both are needed for bytes above 127.
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_BINARY);
}

// The replies come back through TakeTelnetTerminalEvent: a WILL for the terminal type, a DO for
// the character set.
void AskTelnetTerminal(telnet_t* telnet) {
  telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
  telnet_negotiate(telnet, TELNET_WILL, Charset);
}

void TakeTelnetTerminalEvent(telnet_t* telnet, const telnet_event_t* event, TelnetTerminal& terminal) {
  switch (event->type) {
    case TELNET_EV_WILL:
      // The client has only agreed to tell its type; this asks for it, and the name comes in a
      // later event.
      if (event->neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet);
      break;
    case TELNET_EV_DO:
      if (event->neg.telopt == Charset) {
        std::string list;
        // The leading separator of each name gives ";UTF-8;IBM437;CP437", whose first byte tells
        // the client what separates the names.
        for (std::string_view name : Offered) list += ";" + std::string(name);
        SendCharset(telnet, CharsetRequest, list);
        // Stays set until the client accepts, rejects, sends DONT or has a request of its own
        // accepted.
        terminal.CharsetPending = true;
      }
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == Charset) terminal.CharsetPending = false;
      break;
    case TELNET_EV_TTYPE:
      // The first usable name stays; an unusable one leaves Type empty, so a later one can still
      // fill it.
      if (event->ttype.cmd == TELNET_TTYPE_IS && event->ttype.name && terminal.Type.empty())
        terminal.Type = Name(event->ttype.name);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event->sub.telopt == Charset) TakeCharset(telnet, {event->sub.buffer, event->sub.size}, terminal);
      break;
    default: break;
  }
}

}  // namespace host
