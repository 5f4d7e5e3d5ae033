// Parsing and checking of quorla-serve's command line.
#include "tools/serve/options.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>


#include <filesystem>

#include "host/options.h"

namespace serve {
namespace {

// Every address the host stands for is a loopback one.
bool LoopbackOnly(const std::string& host) {
  addrinfo hints = {};
  // One socket type keeps the same address from being listed again for each kind of socket.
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
      // Only ::1 passes. The comparison with 0 makes the macro's answer a plain 0 or 1, as &=
      // works on bits.
      loopback &= IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
    } else {
      // An address of an unknown family cannot be shown to be loopback, so it counts as public.
      loopback = false;
    }
  }
  freeaddrinfo(found);
  return loopback;
}

// A numeric host as PeerHostPort writes it, or "" when not numeric.
std::string NumericHost(const std::string& text) {
  addrinfo hints = {};
  // No name is looked up: a host name fails at once and gives the empty answer.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) return "";
  char name[NI_MAXHOST];
  std::string host;
  // Writing the parsed address out again gives one spelling for each address: 0:0:0:0:0:0:0:1
  // comes back as ::1. If this fails, the host stays empty, as for text that is not numeric.
  if (getnameinfo(found->ai_addr, found->ai_addrlen, name, sizeof name, nullptr, 0,
                  NI_NUMERICHOST) == 0)
    host = name;
  freeaddrinfo(found);
  return host;
}

// The one table serves both parsing and the help text. Its settings point into `o`, which must
// stay in place while the table is used. --rlogin, --web and --ssh may come bare, which sets their
// Stdin flag; with an address, the whole HOST:PORT text lands in the host field until
// ParseServeOptions splits it.
std::vector<host::Setting> OptionTable(ServeOptions& o) {
  return {
      {"--config", "FILE", "the settings file (needed)", host::Text(&o.Config)},
      {"--listen", "HOST:PORT", "take telnet callers here (loopback only without --public)",
       host::HostPort(&o.ListenHost, &o.ListenPort)},
      {"--rlogin", "HOST:PORT",
       "take rlogin callers here (calling BBSes pass the name); with --stdin and no address: the caller speaks "
       "rlogin",
       host::MaybeText(&o.StdinRlogin, &o.RloginHost)},
      {"--web", "HOST:PORT",
       "serve the web page and take its callers here; with --stdin and no address: the caller is a browser",
       host::MaybeText(&o.StdinWeb, &o.WebHost)},
      {"--ssh", "HOST:PORT",
       "take SSH callers here (the SSH user name is the caller's name); with --stdin and no address: the caller "
       "speaks SSH",
       host::MaybeText(&o.StdinSsh, &o.SshHost)},
      {"--web-origin", "ORIGIN", "another origin (https://host[:port]) whose pages may call (repeatable)",
       host::List(&o.WebOrigins)},
      {"--web-proxy", "HOST",
       "a numeric web proxy address whose X-Forwarded-For names a web caller for the log and the per-address limit "
       "(repeatable)",
       host::List(&o.WebProxies)},
      {"--proxy-from", "HOST",
       "a numeric load balancer address whose connections, on every listener, begin with a PROXY protocol header "
       "(v1 or v2) naming the caller (repeatable)",
       host::List(&o.ProxyFrom)},
      {"--web-root", "DIR", "the web page's files (default: the installed page)", host::Text(&o.WebRoot)},
      {"--stdin", "", "one caller on standard input (systemd Accept=yes, inetd)", host::Switch(&o.Stdin)},
      {"--public", "", "allow listening on addresses other than loopback", host::Switch(&o.Public)},
      {"--rlogin-allow", "HOST", "only this numeric address may call by rlogin (repeatable)",
       host::List(&o.RloginAllow)},
      {"--rlogin-name", "FIELD",
       "the rlogin field that holds the caller's name: server-user (default) or client-user, for a gateway that "
       "sends the name first",
       host::Text(&o.RloginName)},
      {"--nodes", "N", "nodes 1..N, default 4", host::Number(&o.Nodes, 1, 255)},
      {"--max-connecting", "N", "callers at once still logging in, default 256",
       host::Number(&o.MaxConnecting, 1, 10000)},
      {"--max-per-address", "N", "of them from one address, default 16",
       host::Number(&o.MaxConnectingPerAddress, 1, 10000)},
      {"--ssh-rate", "N", "new SSH connections taken a second, default 10",
       host::Number(&o.SshRate.PerSecond, 1, 10000)},
      {"--ssh-rate-per-address", "N", "of them from one address a minute, default 20",
       host::Number(&o.SshRate.PerAddressPerMinute, 1, 10000)},
      {"--login-time", "SECONDS", "time to give a name or finish the handshake, default 60",
       host::Number(&o.LoginSeconds, 1, 3600)},
      {"--stop-time", "SECONDS", "time doors get to end at shutdown, default 10", host::Number(&o.StopSeconds, 1, 600)},
      {"--door", "PATH", "the door program (default: quorla beside quorla-serve)", host::Text(&o.Door)},
      {"--log", "FILE", "append the log to FILE instead of standard error", host::Text(&o.Log)},
      {"--check", "", "check the settings file and the door program as this user, and end", host::Switch(&o.Check)},
      {"--help", "", "this text", host::Switch(&o.Help)},
      {"--version", "", "the version", host::Switch(&o.Version)},
  };
}

// Every path the server hands on to its doors is absolute: a door resolves
// a relative one from its own directory, and reopens its log by that name.
void MakePathsAbsolute(ServeOptions& o) {
  for (std::string* path : {&o.Config, &o.Log, &o.Door, &o.WebRoot}) {
    std::error_code error;
    // An empty path stays empty instead of becoming the current directory, so an option that was
    // not given can still mean its default.
    const std::filesystem::path made = path->empty() ? "" : std::filesystem::absolute(*path, error);
    // On an error the path stays as it was typed. Normalizing works on the text alone: from
    // /srv/bbs, ../etc/q.conf becomes /srv/etc/q.conf, without asking the file system about links.
    if (!made.empty() && !error) *path = made.lexically_normal().string();
  }
}

}  // namespace

std::string ServeUsage() {
  // The table needs some options to point at; nothing is parsed into these.
  ServeOptions unused;
  return "usage: quorla-serve --config FILE --listen HOST:PORT [--rlogin HOST:PORT] [options]\n"
         "       quorla-serve --config FILE --web HOST:PORT [options]\n"
         "       quorla-serve --config FILE --stdin [--rlogin | --web | --ssh] [options]\n"
         "       quorla-serve --config FILE --check [--door PATH]\n"
         "options:\n" +
         host::OptionsHelp(OptionTable(unused));
}

// Reads the command line into `options`, then turns paths and addresses into their final form, and
// last checks that the options fit together. On false, `options` may be partly filled or
// rewritten.
bool ParseServeOptions(int argc, const char* const* argv, ServeOptions& options, std::string& error) {
  std::vector<std::string> operands;
  std::vector<host::Setting> table = OptionTable(options);
  if (!host::ReadOptions(table, argc, argv, operands, error)) return false;
  // Comes before every other check, so --help and --version work without --config.
  if (options.Help || options.Version) return true;
  // The comma expression sets the message and then returns false; the refusals below do the same.
  if (!operands.empty()) return error = "unexpected argument '" + operands[0] + "'", false;
  // Done before the early return for --check, so that the check sees the same paths as a running
  // server.
  MakePathsAbsolute(options);
  struct Addresses {
    std::vector<std::string>* List;
    const char* Flag;
  };
  for (const Addresses& given : {Addresses{&options.RloginAllow, "--rlogin-allow"},
                                 Addresses{&options.WebProxies, "--web-proxy"},
                                 Addresses{&options.ProxyFrom, "--proxy-from"}})
    for (std::string& allowed : *given.List) {
      // A copy, because the entry is overwritten in the next line and the message must quote what
      // was typed.
      const std::string text = allowed;
      if ((allowed = NumericHost(text)).empty())
        return error = std::string(given.Flag) + " needs a numeric address, not '" + text + "'", false;
    }
  // Only the scheme is looked at here; what follows it is not parsed.
  for (const std::string& origin : options.WebOrigins)
    if (!origin.starts_with("http://") && !origin.starts_with("https://"))
      return error = "--web-origin needs http://HOST[:PORT] or https://HOST[:PORT], not '" + origin + "'", false;
  // --rlogin and --web with an address: read as an address like --listen's.
  struct Address {
    const char* Flag;
    std::string* Host;
    std::string* Port;
  };
  for (const Address& given : {Address{"--rlogin", &options.RloginHost, &options.RloginPort},
                               Address{"--web", &options.WebHost, &options.WebPort},
                               Address{"--ssh", &options.SshHost, &options.SshPort}}) {
    // Empty when the option was not given or came bare; the bare form is judged further down.
    if (given.Host->empty()) continue;
    // Copied because reading the address writes to the host field that holds the text.
    const std::string text = *given.Host;
    const char* address[] = {"quorla-serve", given.Flag, text.c_str()};
    std::vector<host::Setting> one = {{given.Flag, "", "", host::HostPort(given.Host, given.Port)}};
    // `operands` can be used again, as it was found empty above.
    if (!host::ReadOptions(one, 3, address, operands, error)) return false;
  }
  if (options.RloginName != "server-user" && options.RloginName != "client-user")
    return error = "--rlogin-name takes server-user or client-user, not '" + options.RloginName + "'", false;
  // The first branch that matches decides, so the order counts. --check needs only the settings
  // file and leaves before a listener is asked for. Bare --rlogin, --web and --ssh belong to
  // --stdin, which takes one of them at most: the three flags are added up as 0 or 1. The loopback
  // tests come last, since they may look a name up, and --public skips that lookup.
  if (options.Config.empty()) error = "--config FILE is needed";
  else if (options.Check) return true;
  else if (options.Stdin && (!options.ListenHost.empty() || !options.RloginHost.empty() || !options.WebHost.empty() ||
                             !options.SshHost.empty()))
    error = "--stdin takes no --listen, --rlogin, --web or --ssh address";
  else if (!options.Stdin && options.StdinRlogin) error = "--rlogin needs HOST:PORT";
  else if (!options.Stdin && options.StdinWeb) error = "--web needs HOST:PORT";
  else if (!options.Stdin && options.StdinSsh) error = "--ssh needs HOST:PORT";
  else if (options.StdinRlogin + options.StdinWeb + options.StdinSsh > 1)
    error = "--stdin takes one of --rlogin, --web and --ssh";
  else if (!options.Stdin && options.ListenHost.empty() && options.RloginHost.empty() && options.WebHost.empty() &&
           options.SshHost.empty())
    error = "--listen, --rlogin, --web, --ssh or --stdin is needed";
  else if (!options.Public && !options.ListenHost.empty() && !LoopbackOnly(options.ListenHost))
    error = "--listen " + options.ListenHost + " is not loopback: add --public to allow it";
  else if (!options.Public && !options.RloginHost.empty() && !LoopbackOnly(options.RloginHost))
    error = "--rlogin " + options.RloginHost + " is not loopback: add --public to allow it";
  else if (!options.Public && !options.WebHost.empty() && !LoopbackOnly(options.WebHost))
    error = "--web " + options.WebHost + " is not loopback: add --public to allow it";
  else if (!options.Public && !options.SshHost.empty() && !LoopbackOnly(options.SshHost))
    error = "--ssh " + options.SshHost + " is not loopback: add --public to allow it";
  // Success is an empty message, so `error` must come in empty: text left from an earlier call
  // would turn good options into a refusal.
  return error.empty();
}

}  // namespace serve
