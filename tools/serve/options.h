// The door server's command line.
#pragma once
#include <string>
#include <vector>

#include "tools/serve/ssh_rate.h"

namespace serve {

struct ServeOptions {
  std::string Config;
  std::string ListenHost, ListenPort;  // telnet callers; empty: none
  std::string RloginHost, RloginPort;  // rlogin callers; empty: none
  std::string SshHost, SshPort;        // SSH callers; empty: none
  bool Stdin = false;                  // one caller on standard input (socket activation, inetd)
  bool StdinRlogin = false;            // ... who speaks rlogin
  std::string WebHost, WebPort;        // the web page and its WebSocket callers; empty: none
  bool StdinWeb = false;               // one caller on standard input from a browser
  std::vector<std::string> WebOrigins;  // origins allowed to open the WebSocket besides the page's own
  std::vector<std::string> WebProxies;  // numeric addresses of proxies whose X-Forwarded-For counts
  std::string WebRoot;                 // the page's files; empty: web/ beside this program, else the installed ones
  bool StdinSsh = false;               // ... who speaks SSH
  bool Public = false;                 // listening beyond loopback allowed
  std::vector<std::string> ProxyFrom;  // numeric addresses of load balancers that send a PROXY header first
  std::vector<std::string> RloginAllow;  // numeric hosts allowed to call by rlogin; empty: any
  std::string RloginName = "server-user";  // the handshake field that holds the name, or "client-user"
  int Nodes = 4;
  int MaxConnecting = 256;           // callers at once who are still logging in
  int MaxConnectingPerAddress = 16;  // ... from one address
  SshRateLimits SshRate;            // how fast new SSH connections may come
  int LoginSeconds = 60;   // time a caller has to finish logging in
  int StopSeconds = 10;    // time doors get to end after SIGHUP at shutdown
  std::string Door;        // the door program; empty: quorla beside this program
  std::string Log;         // file standard error is appended to; empty: as inherited
  bool Check = false;      // --check: check the settings and the door program, and end
  bool Help = false;
  bool Version = false;
};

// Reads argv[1..]; false with a one-line reason for a malformed or
// contradictory command line. A non-loopback listen address is refused here
// unless --public is given.
bool ParseServeOptions(int argc, const char* const* argv, ServeOptions& options,
                       std::string& error);

// The text --help prints.
std::string ServeUsage();

}  // namespace serve
