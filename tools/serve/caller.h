// A caller of the door server from its connection to its door: what every
// caller has (its descriptor, its address, its deadline), the state of the
// phase it is in, and the table of operations of its kind.
//
// Every caller passes through the same rooms. A caller from a load balancer
// named with --proxy-from first sends a PROXY header naming its address.
// Then its kind's login: telnet (negotiation, the character-set probe, the
// name prompt), rlogin (the calling BBS's handshake), web (a browser's
// request, then the name prompt over a WebSocket) and SSH (the SSH
// process's note, then the probe and the prompt as for telnet). A caller
// who logs in is handed to a door (handover.h); one who does not, or is
// refused, closes: what it is still owed is written, then the connection
// lingers a moment so that it arrives (hang_up.h).
//
// A new kind of caller is a ListenerKind, its option (options.cpp), its
// listener (main.cpp), its table of operations in a file of its own
// (CallerOps, OpsFor) and its line for the door (DoorLineFor in
// handover.cpp). Admission, limits, deadlines, the PROXY header, the
// closing, nodes, drop files and doors need nothing new.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "host/line_value.h"
#include "launch/settings_file.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/name_prompt.h"
#include "tools/serve/options.h"
#include "tools/serve/ssh_front_door.h"
#include "tools/serve/web_login.h"

namespace serve {

enum class ListenerKind { Telnet, Rlogin, Web, Ssh };

struct ServeContext {
  ServeOptions Options;
  launch::SysopSettings Settings;  // node_directory and serve_minutes are the server's
  std::string DoorProgram;
  std::string Log;  // the server's --log file, passed on to each door
  std::string Config;  // the settings file as given to each door
  bool BecomeDoor = false;  // one caller on standard input: exec the door in place
  WebSettings Web;
  SshFrontDoor Ssh;         // SSH callers: the front program, the keys it is handed
};

// What one wake-up reads from a caller at most, and what a whole login may
// send before the caller is let go.
constexpr size_t MaxLoginReadBytes = 4096;
constexpr size_t MaxLoginBytes = 16 * 1024;

// The phases, each with its own state.
struct ProxyWait {  // the PROXY header, before the kind's login
  std::string Taken;  // its bytes taken off the socket so far
};
struct PromptLogin {  // telnet; SSH once its note came
  NamePrompt Prompt;  // must not move once telnet is started on it
  bool Probing = false;  // the character-set probe is out
  std::string SshUser;   // SSH: the user name, the caller's name unless prompted for
};
struct RloginLogin {
  std::string Taken;  // the handshake's bytes taken so far
};
struct SshNoteWait {
  std::string Taken;  // the SSH process's note so far
};

using CallerState = std::variant<ProxyWait, PromptLogin, RloginLogin, WebLogin, SshNoteWait, Closing>;

struct Caller {
  int Fd = -1;
  ListenerKind Kind = ListenerKind::Telnet;
  int Listener = -1;     // its listener's place in the server's list; -1: standard input
  std::string Peer;      // "host:port" for the log
  std::string PeerHost;  // the address the per-address limit counts
  // The per-address limit waits for the caller's own address: a PROXY
  // header's, or a trusted web proxy's X-Forwarded-For.
  bool AddressPending = false;
  bool UnderWay = false;  // finished its handshake or began to answer: out of its listener's share
  int64_t Deadline = 0;   // the login is over at this time, whatever the caller sends
  size_t BytesIn = 0;     // sent during the login so far
  // The caller's character set: the settings' until the login finds its own.
  host::LineCharset Charset = host::LineCharset::Cp437;
  CallerState State;
};

enum class LoginOutcome {
  Waiting,
  LoggedIn,  // Name is the caller's
  Gone,      // the caller left, was refused or gave up (logged); Last is still owed to it
  Moved,     // the caller's own address is known (Host, Port); the login goes on
};

struct LoginStep {
  LoginOutcome Outcome = LoginOutcome::Waiting;
  std::string Name;  // LoggedIn: code page 437
  Owed Last;         // Gone: words still to be written before the close
  std::string Host, Port;  // Moved; Port "" when unknown
};

// One kind's operations, in one table per kind.
struct CallerOps {
  const char* Name;  // "telnet", for the log
  // Puts the caller in its kind's first phase and greets it.
  void (*Start)(Caller&, const ServeContext&, int64_t now);
  // Takes what the caller sent, at most MaxLoginReadBytes in one call.
  LoginStep (*Take)(Caller&, const ServeContext&, int64_t now);
  // A time of the phase's own before the deadline (the probe's answer),
  // else the login deadline; and what happens when it comes.
  int64_t (*PhaseDeadline)(const Caller&);
  LoginStep (*TimeUp)(Caller&, const ServeContext&, int64_t now);
  // What a caller past the login deadline is told ("": nothing, as its phase allows).
  std::string (*LateWords)(const Caller&);
  // What a caller refused before its login answered is told, as its client shows it.
  std::string (*RefusalWords)(std::string_view line);
  // Whether the caller finished its handshake or began to answer.
  bool (*UnderWay)(const Caller&);
};

const CallerOps& OpsFor(ListenerKind kind);

}  // namespace serve
