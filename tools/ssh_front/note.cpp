// The SSH session's note to the server: its one writer and its one reader.
#include "tools/ssh_front/note.h"

namespace ssh_front {

// Neither field may hold a NUL, as the reader splits there. "tess" and "xterm" give 1 + 4 + 1 + 5
// + 1 = 12 bytes.
std::string SshCallerNote(std::string_view user, std::string_view terminal) {
  std::string note = "S";
  note += user;
  note += '\0';
  note += terminal;
  note += '\0';
  return note;
}

std::string SshRefusalNote(std::string_view reason) { return "R" + std::string(reason) + "\n"; }

// Nothing is kept between calls: while the state is Incomplete, call again with all bytes since
// the start, not just the new ones.
SshNote ReadSshNote(std::string_view bytes) {
  SshNote note;
  // Changes `note` through the reference, so the returns below ignore its result and still hand
  // back the refusal.
  auto tooLong = [&] {
    if (bytes.size() < MaxSshNoteBytes) return false;
    note.State = SshNoteState::Refused;
    note.Reason = "an SSH note without an end";
    return true;
  };
  if (bytes.empty()) return note;
  if (bytes[0] == 'R') {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos || end >= MaxSshNoteBytes) return tooLong(), note;
    note.State = SshNoteState::Refused;
    note.Reason = std::string(bytes.substr(1, end - 1));
    note.Used = end + 1;
    return note;
  }
  if (bytes[0] != 'S') {
    note.State = SshNoteState::Refused;
    note.Reason = "no SSH note";
    return note;
  }
  const size_t userEnd = bytes.find('\0', 1);
  // A missing first NUL is passed on as npos; npos + 1 would wrap to 0 and search from the start.
  const size_t termEnd = userEnd == std::string_view::npos ? userEnd : bytes.find('\0', userEnd + 1);
  if (termEnd == std::string_view::npos || termEnd >= MaxSshNoteBytes) return tooLong(), note;
  note.State = SshNoteState::Caller;
  // For "tess" and "xterm" the NULs stand at 5 and 11: the user is 4 bytes from 1, the terminal 5
  // bytes from 6, and Used is 12.
  note.User = std::string(bytes.substr(1, userEnd - 1));
  note.Terminal = std::string(bytes.substr(userEnd + 1, termEnd - userEnd - 1));
  note.Used = termEnd + 1;
  return note;
}

}  // namespace ssh_front
