// The telnet options this system's listeners take part in: they echo and
// suppress go-ahead themselves (the client must not echo), and either side
// may send binary. Where the caller's character set is to be found out they
// also ask for the terminal type (RFC 1091) and offer to agree on a
// character set (RFC 2066 CHARSET).
#pragma once
#include <cstddef>
// (libtelnet.h uses size_t without including its header.)
#include <libtelnet.h>

#include <string>

namespace host {

// The option table for libtelnet; `askTerminal`: with terminal type and
// CHARSET.
const telnet_telopt_t* TelnetOptions(bool askTerminal = false);

// Sends the listener's offers: WILL ECHO, WILL SGA, WILL and DO BINARY.
void OfferTelnetOptions(telnet_t* telnet);

// What a caller's client has told of its terminal.
struct TelnetTerminal {
  std::string Type;             // TERMINAL-TYPE IS; empty: not told
  std::string AcceptedCharset;  // the character set the client accepted
  bool CharsetPending = false;  // our CHARSET request has no answer yet
  bool Settled = false;         // the set is chosen: a later request is rejected
};

// Asks for the terminal type (DO TTYPE) and offers CHARSET (WILL CHARSET).
void AskTelnetTerminal(telnet_t* telnet);

// Takes one of libtelnet's events into `terminal`, sending what follows
// from it (the terminal type's SEND, the CHARSET request, an answer to the
// client's own request).
void TakeTelnetTerminalEvent(telnet_t* telnet, const telnet_event_t* event, TelnetTerminal& terminal);

}  // namespace host
