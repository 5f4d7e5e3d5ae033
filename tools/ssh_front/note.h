// What an SSH session tells the server on the socketpair before the
// caller's bytes: how its login went. The session writes the note, the
// server reads it (as it reads an rlogin handshake, bytes that may arrive
// in pieces):
//   'S' user NUL terminal-type NUL   a caller on a shell
//   'R' reason LF                    refused; the connection is closed
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ssh_front {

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

}  // namespace ssh_front
