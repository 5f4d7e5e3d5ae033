// Parsing and checking of quorla-serve's command line.
#include "tools/serve/options.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>

#include "host/line_tcp.h"

namespace serve {
namespace {

bool Number(const std::string& text, int low, int high, int& number) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  return !text.empty() && error == std::errc() && stop == end && number >= low && number <= high;
}

// Every address the host stands for is a loopback one.
bool LoopbackOnly(const std::string& host) {
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return true;  // listen reports it
  bool loopback = true;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
      loopback &= (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    } else if (a->ai_family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(a->ai_addr);
      loopback &= IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
    } else {
      loopback = false;
    }
  }
  freeaddrinfo(found);
  return loopback;
}

// A numeric host as PeerHostPort writes it, or "" when not numeric.
std::string NumericHost(const std::string& text) {
  addrinfo hints = {};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) return "";
  char name[NI_MAXHOST];
  std::string host;
  if (getnameinfo(found->ai_addr, found->ai_addrlen, name, sizeof name, nullptr, 0,
                  NI_NUMERICHOST) == 0)
    host = name;
  freeaddrinfo(found);
  return host;
}

}  // namespace

const char* const ServeUsage =
    "usage: quorla-serve --config FILE --listen HOST:PORT [--rlogin HOST:PORT] [options]\n"
    "       quorla-serve --config FILE --stdin [--rlogin] [options]\n"
    "options:\n"
    "  --listen HOST:PORT     take telnet callers here (loopback only without --public)\n"
    "  --rlogin HOST:PORT     take rlogin callers here (calling BBSes pass the name)\n"
    "  --stdin                one caller on standard input (systemd Accept=yes, inetd)\n"
    "  --public               allow listening on addresses other than loopback\n"
    "  --rlogin-allow HOST    only this numeric address may call by rlogin (repeatable)\n"
    "  --nodes N              nodes 1..N (default 4)\n"
    "  --max-connecting N     callers at once still logging in (default 256)\n"
    "  --max-per-address N    of them from one address (default 16)\n"
    "  --login-time SECONDS   time to give a name or finish the handshake (default 60)\n"
    "  --stop-time SECONDS    time doors get to end at shutdown (default 10)\n"
    "  --door PATH            the door program (default: quorla beside quorla-serve)\n"
    "  --log FILE             append the log to FILE instead of standard error\n"
    "  --help, --version\n";

bool ParseServeOptions(int argc, const char* const* argv, ServeOptions& options,
                       std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
    auto value = [&]() -> std::string { return hasValue ? argv[++i] : ""; };
    auto need = [&](std::string& into) {
      into = value();
      if (into.empty()) error = flag + " needs a value";
      return !into.empty();
    };
    auto number = [&](int low, int high, int& into) {
      std::string text;
      if (!need(text)) return false;
      if (Number(text, low, high, into)) return true;
      error = flag + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
      return false;
    };
    auto address = [&](std::string& host, std::string& port) {
      std::string text;
      if (!need(text)) return false;
      if (host::SplitHostPort(text, host, port)) return true;
      error = flag + " needs HOST:PORT";
      return false;
    };
    bool ok = true;
    if (flag == "--help") options.Help = true;
    else if (flag == "--version") options.Version = true;
    else if (flag == "--config") ok = need(options.Config);
    else if (flag == "--listen") ok = address(options.ListenHost, options.ListenPort);
    else if (flag == "--rlogin" && !hasValue) options.StdinRlogin = true;
    else if (flag == "--rlogin") ok = address(options.RloginHost, options.RloginPort);
    else if (flag == "--stdin") options.Stdin = true;
    else if (flag == "--public") options.Public = true;
    else if (flag == "--nodes") ok = number(1, 255, options.Nodes);
    else if (flag == "--max-connecting") ok = number(1, 10000, options.MaxConnecting);
    else if (flag == "--max-per-address") ok = number(1, 10000, options.MaxConnectingPerAddress);
    else if (flag == "--login-time") ok = number(1, 3600, options.LoginSeconds);
    else if (flag == "--stop-time") ok = number(1, 600, options.StopSeconds);
    else if (flag == "--door") ok = need(options.Door);
    else if (flag == "--log") ok = need(options.Log);
    else if (flag == "--rlogin-allow") {
      std::string text;
      ok = need(text);
      if (ok && (text = NumericHost(text)).empty()) {
        error = "--rlogin-allow needs a numeric address";
        ok = false;
      }
      if (ok) options.RloginAllow.push_back(text);
    } else {
      error = "unknown option " + flag;
      ok = false;
    }
    if (!ok) return false;
  }
  if (options.Help || options.Version) return true;
  if (options.Config.empty()) error = "--config FILE is needed";
  else if (options.Stdin && (!options.ListenHost.empty() || !options.RloginHost.empty()))
    error = "--stdin takes no --listen or --rlogin address";
  else if (!options.Stdin && options.StdinRlogin) error = "--rlogin needs HOST:PORT";
  else if (!options.Stdin && options.ListenHost.empty() && options.RloginHost.empty())
    error = "--listen, --rlogin or --stdin is needed";
  else if (!options.Public && !options.ListenHost.empty() && !LoopbackOnly(options.ListenHost))
    error = "--listen " + options.ListenHost + " is not loopback: add --public to allow it";
  else if (!options.Public && !options.RloginHost.empty() && !LoopbackOnly(options.RloginHost))
    error = "--rlogin " + options.RloginHost + " is not loopback: add --public to allow it";
  return error.empty();
}

}  // namespace serve
