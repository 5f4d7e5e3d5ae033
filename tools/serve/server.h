// quorla-serve as one piece of state: its listeners, the callers logging in
// and closing (caller.h), the doors it runs and its table of nodes, with
// free functions over it. Time comes in as a value (milliseconds of the
// monotonic clock) to each step, so the limits and deadlines are tested
// without sleeping.
//
// A caller holds no node while logging in. Admission takes every waiting
// connection on each wake-up and either watches it or tells it at once why
// not and closes it: too many logging in, its listener's share of them
// taken, too many from its address, every node running a door. Each
// listener has its share of the callers logging in, counting only those
// who have not begun (finished a handshake or begun to answer), so silent
// connections to one listener keep no caller of another out, and a caller
// under way is not held up by them. Each caller has a hard login deadline,
// a bound on what one wake-up reads from it and on what its whole login may
// send.
#pragma once
#include <poll.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/serve/caller.h"
#include "tools/serve/doors.h"
#include "tools/serve/nodes.h"
#include "tools/serve/ssh_rate.h"

namespace serve {

struct Listener {
  int Fd = -1;
  ListenerKind Kind = ListenerKind::Telnet;
  int Starting = 0;  // its callers logging in who have not begun
};

struct Server {
  ServeContext Context;
  std::vector<Listener> Listeners;
  std::map<int, Caller> Callers;           // by descriptor; node-based, so a caller stays put
  size_t ClosingCallers = 0;               // of them in their closing
  std::map<std::string, int> CallersFrom;  // callers logging in, by address
  std::vector<RunningDoor> Doors;          // in node order
  DoorForker Forker;                       // the waiting door the doors are forked from, if any
  NodeTable Nodes;
  int64_t AcceptPausedUntil = 0;  // descriptors ran out: no accepting before this
  SshRate SshArrivals;            // how fast SSH connections have come
};

// How long accepting stops when descriptors run out.
constexpr int64_t AcceptPauseMillis = 1000;

// A server for the context: no listeners yet, its node table made, the
// page's files read (unless it serves one caller on standard input).
Server MakeServer(const ServeContext& context);

// Takes a connection in from the listener at `listener` in the server's
// list (-1: the one caller on standard input): refuses it with one line
// when a limit is reached or every node runs a door; otherwise greets it
// and watches it. A caller from a --proxy-from address sends its PROXY
// header first. An SSH connection gets its own process first
// (ssh_process.h); the caller is then the server's end of the socketpair to
// that process.
void AdmitCaller(Server& server, int fd, ListenerKind kind, int64_t now, int listener = -1);

// The descriptors to watch: listeners (unless accepting is paused), then the
// callers.
std::vector<pollfd> ServerWatches(const Server& server);
// Moves the server on by what `ready` (as ServerWatches made it, after a
// poll) reports: accepts, takes in callers' input, ends callers past their
// deadline, closes callers whose closing is done.
void StepServer(Server& server, const std::vector<pollfd>& ready, int64_t now);
// Milliseconds until the next deadline (a login, a closing, the end of an
// accept pause); -1: none.
int MillisToNextDeadline(const Server& server, int64_t now);

// Collects every door that has ended, logging each and freeing its node.
void ReapServerDoors(Server& server);

// Closes the listeners and every caller's connection at once.
void DropCallers(Server& server);

}  // namespace serve
