// One SSH caller's connection, in a process of its own (forked by the
// server at accept, as sshd forks per connection): the handshake, the
// authentication, one session channel with a terminal and a shell, then a
// relay between that channel and a socketpair whose other end the server
// holds as the caller and hands to the door as a plain line. The process
// first tells the server how the login went (a note), then relays bytes
// both ways until either side ends. The channel's EOF or close, or the
// connection lost, closes the socketpair: the door sees its caller gone.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/serve/ssh_keys.h"

namespace serve {

// The note on the socketpair before the caller's bytes:
//   'S' user NUL terminal-type NUL   a caller on a shell
//   'R' reason LF                    refused; the connection is closed
enum class SshNoteState { Incomplete, Caller, Refused };

struct SshNote {
  SshNoteState State = SshNoteState::Incomplete;
  std::string User, Terminal, Reason;
  size_t Used = 0;  // bytes of the note; the caller's bytes follow
};

// The most a note can be; past it without an end, the note is refused.
constexpr size_t MaxSshNoteBytes = 256;

std::string SshCallerNote(std::string_view user, std::string_view terminal);
std::string SshRefusalNote(std::string_view reason);
SshNote ReadSshNote(std::string_view bytes);

// In the forked process: runs the caller's connection on `connection`,
// relaying to `door`, within `loginSeconds` for everything up to the shell.
// Never returns.
[[noreturn]] void RunSshConnection(const SshKeys& keys, int connection, int door, int loginSeconds);

}  // namespace serve
