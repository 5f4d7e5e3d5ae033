// The waiting door: one door process that quorla-serve starts once and
// that forks a door for each caller the server passes it, so a caller's
// door needs no exec, no dynamic loading and no relocation, and shares the
// pages those wrote with every other door.
//
// The server and the waiting door speak over a sequenced-packet socket
// pair. A request is one packet: the door's command line and environment,
// the descriptor numbers the door expects, and the descriptors themselves.
// Every answer is one packet too: a door started (its pid, or why not), or
// a door ended (its wait status); the waiting door reaps its doors itself.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DoorForkRequest {
  std::vector<std::string> Argv;  // argv[0] first
  std::vector<std::string> Envp;
  // The numbers the passed descriptors take in the door, in the order they
  // are passed (the caller's connection, its node lock, standard error).
  std::vector<int> Descriptors;
};

constexpr size_t MaxDoorForkRequestBytes = 64 * 1024;
constexpr size_t MaxDoorForkDescriptors = 4;

// The request as one packet's bytes (the descriptors travel beside them);
// empty when it would be over MaxDoorForkRequestBytes.
std::string EncodeDoorForkRequest(const DoorForkRequest& request);
// A packet's bytes back into a request; `passed` is how many descriptors came
// with it. False when the bytes are no whole request for that many.
bool DecodeDoorForkRequest(std::string_view bytes, size_t passed, DoorForkRequest& request);

enum class DoorForkAnswerKind : int32_t { Started = 1, Ended = 2 };
struct DoorForkAnswer {
  DoorForkAnswerKind Kind = DoorForkAnswerKind::Started;
  int32_t Pid = 0;    // the door; 0 when none was started
  int32_t Value = 0;  // Started: 0, or the error number when none was; Ended: the wait status
};

// Sends the request with `fds` (one for each of its Descriptors). False with
// errno set when it could not be sent whole.
bool SendDoorForkRequest(int socket, const DoorForkRequest& request, const std::vector<int>& fds);
// Reads one answer waiting on `socket`. False when none is (errno EAGAIN on a
// non-blocking socket), or the waiting door has gone (errno 0 at its end).
bool ReadDoorForkAnswer(int socket, DoorForkAnswer& answer);

// How many doors one waiting door forks before it runs itself again afresh:
// each run gets an address layout and a stack guard of its own, so no one
// layout is shared by more than this many callers' doors.
constexpr int DoorForksPerLayout = 100;

// A door's whole run, as the door's own main runs it: what the forked
// process ends with.
using DoorEntry = int (*)(int argc, char** argv, char** envp);

// The waiting door's loop on `socket` (the server's pair), with the command
// line it was started with (to run again afresh): forks a door for each
// request and answers, and tells each door's end. Ends when the server has
// gone, with the exit status; the doors running go on to their own ends.
int ServeDoorForks(int socket, char** argv, DoorEntry door);

// The descriptor of `--fork-doors N` when the command line is exactly that,
// else -1.
int DoorForksDescriptor(int argc, char** argv);

}  // namespace host
