// Telnet on a line: option negotiation stays between the filter and the
// caller's client, a 0xFF data byte goes out doubled, and Enter arrives as
// one CR however the client sends it (CR NUL, CR LF, or CR alone in binary
// mode). A break goes out as IAC BREAK.
#pragma once
#include "host/telnet_options.h"
#include "pc/line.h"

namespace host {

// `offer`: open with the server's offers (WILL ECHO, WILL SGA, WILL and DO
// BINARY), as a listener does for the client that called it; the offers go
// out once, at the first opening. `askTerminal`: ask the client for its
// terminal type and character set too. The filter answers the client
// itself, so it goes nearest the wire.
pc::Filter TelnetFilter(bool offer, bool askTerminal = false);

// What the client of a telnet filter has told of its terminal; null for a
// filter of another kind.
TelnetTerminal* TelnetFilterTerminal(const pc::Filter& filter);

}  // namespace host
