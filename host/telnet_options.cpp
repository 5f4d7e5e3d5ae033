// The telnet option table and the offers a listener opens with.
#include "host/telnet_options.h"

namespace host {

const telnet_telopt_t TelnetOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
                                         {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                         {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                         {-1, 0, 0}};

void OfferTelnetOptions(telnet_t* telnet) {
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_BINARY);
}

}  // namespace host
