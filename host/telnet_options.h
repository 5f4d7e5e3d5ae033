// The telnet options this system's listeners take part in: they echo and
// suppress go-ahead themselves (the client must not echo), and either side
// may send binary.
#pragma once
#include <cstddef>
// (libtelnet.h uses size_t without including its header.)
#include <libtelnet.h>

namespace host {

extern const telnet_telopt_t TelnetOptions[];

// Sends the listener's offers: WILL ECHO, WILL SGA, WILL and DO BINARY.
void OfferTelnetOptions(telnet_t* telnet);

}  // namespace host
