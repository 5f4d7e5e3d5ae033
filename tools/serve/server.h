// quorla-serve as one piece of state: its listeners, the callers still
// logging in, the doors it runs and its table of nodes, with free functions
// over it. Time comes in as a value (milliseconds of the monotonic clock) to
// each step, so the limits and deadlines are tested without sleeping.
//
// A caller holds no node while logging in. Admission takes every waiting
// connection on each wake-up and either watches it or tells it at once why
// not (too many logging in, too many from its address, every node running a
// door) and closes it. Each caller has a hard login deadline, a bound on
// what one wake-up reads from it and on what its whole login may send.
//
// How a new caller kind plugs in: a ListenerKind case (its option in
// options.cpp, its listener opened in main.cpp, its name in KindName), the
// LoginPhase it starts in (StartLogin in login.cpp), that phase's reader
// with its cases in TakeLoginInput and EndLoginLate (a longer one in a file
// of its own, as the telnet name prompt is in name_prompt.cpp), how it is
// refused before its login answered (Refuse in hang_up.cpp), and its case
// in DoorLineFor (handover.cpp): the drop file's line type, the filters the
// door runs on the inherited socket, the caller's character set. Admission,
// limits, deadlines, nodes, drop files and doors need nothing new; a kind
// whose caller needs a process of its own (a relay) starts it in its login
// phase and hands the door the relay's end of the socket.
#pragma once
#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/line_value.h"
#include "launch/settings_file.h"
#include "tools/serve/name_prompt.h"
#include "tools/serve/nodes.h"
#include "tools/serve/options.h"
#include "tools/serve/ssh_process.h"
#include "tools/serve/ssh_rate.h"
#include "tools/serve/web_login.h"

namespace serve {

enum class ListenerKind { Telnet, Rlogin, Web, Ssh };

enum class LoginPhase {
  NamePrompt,       // telnet: negotiation and the name prompt
  RloginHandshake,  // the calling BBS sends the name
  Web,              // a browser: its request, then the name prompt over a WebSocket
  SshNote,          // the SSH connection's process is logging the caller in
  CharsetProbe,     // telnet and SSH: the caller's character set is being found out
};

struct ServeContext {
  ServeOptions Options;
  launch::SysopSettings Settings;  // node_directory and serve_minutes are the server's
  std::string DoorProgram;
  std::string Log;  // the server's --log file, passed on to each door
  std::string Config;  // the settings file as given to each door
  bool BecomeDoor = false;  // one caller on standard input: exec the door in place
  WebSettings Web;
  SshFrontDoor Ssh;         // SSH callers: the session program, the keys it is handed
};

struct Caller {
  int Fd = -1;
  ListenerKind Kind = ListenerKind::Telnet;
  LoginPhase Phase = LoginPhase::NamePrompt;
  std::string Peer;      // "host:port" for the log
  std::string PeerHost;  // the address the per-address limit counts
  int64_t Deadline = 0;  // the login is over at this time, whatever the caller sends
  size_t BytesIn = 0;    // sent during the login so far
  NamePrompt Prompt;     // the name prompt's state
  std::string Handshake; // the rlogin handshake so far; SSH: the note so far
  WebLogin Web;          // a web caller's request, name and what waits to be sent
  std::string Name;      // SSH: the user name, the caller's name unless prompted for
  // The caller's character set: the settings' until the login finds its own.
  host::LineCharset Charset = host::LineCharset::Cp437;
};

struct Listener {
  int Fd = -1;
  ListenerKind Kind = ListenerKind::Telnet;
};

struct RunningDoor {
  pid_t Pid = 0;
  int Node = 0;
  std::string Name;  // for the log, UTF-8
};

struct Server {
  ServeContext Context;
  std::vector<Listener> Listeners;
  std::map<int, Caller> Callers;           // by descriptor; node-based, so a caller stays put
  std::map<std::string, int> CallersFrom;  // callers logging in, by address
  std::vector<RunningDoor> Doors;          // in node order
  NodeTable Nodes;
  int64_t AcceptPausedUntil = 0;  // descriptors ran out: no accepting before this
  SshRate SshArrivals;            // how fast SSH connections have come
};

// What one wake-up reads from a caller at most, and what a whole login may
// send before the caller is let go.
constexpr size_t MaxLoginReadBytes = 4096;
constexpr size_t MaxLoginBytes = 16 * 1024;
// How long accepting stops when descriptors run out.
constexpr int64_t AcceptPauseMillis = 1000;

// A server for the context: no listeners yet, its node table made.
Server MakeServer(const ServeContext& context);

// Takes a connection in: refuses it with one line when a limit is reached or
// every node runs a door; otherwise greets it and watches it.
// An SSH connection gets its own process first (ssh_process.h); the caller
// is then the server's end of the socketpair to that process.
void AdmitCaller(Server& server, int fd, ListenerKind kind, int64_t now);

// The descriptors to watch: listeners (unless accepting is paused), then the
// callers logging in.
std::vector<pollfd> ServerWatches(const Server& server);
// Moves the server on by what `ready` (as ServerWatches made it, after a
// poll) reports: accepts, takes in callers' input, ends callers past their
// deadline.
void StepServer(Server& server, const std::vector<pollfd>& ready, int64_t now);
// Milliseconds until the next deadline (a login, the end of an accept
// pause); -1: none.
int MillisToNextDeadline(const Server& server, int64_t now);

// Collects every door that has ended, logging each and freeing its node.
void ReapServerDoors(Server& server);

// Closes the listeners and lets every caller still logging in go.
void DropCallers(Server& server);

// Ends the caller's login: its address count, its place in the table.
// `closeFd` false when a door has its descriptor now.
void ForgetCaller(Server& server, int fd, bool closeFd);

}  // namespace serve
