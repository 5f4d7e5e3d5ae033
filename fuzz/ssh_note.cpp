// Fuzzes the reader of the SSH session's note to the server: the input is
// what the session's end of the socketpair sent before the caller's bytes.
// Read whole or one byte more at a time, the note reads the same; a note
// read is the note its writer makes of what it holds, and never longer than
// the bound.
#include "fuzz/fuzz_door.h"
#include "tools/ssh_front/note.h"

using ssh_front::MaxSshNoteBytes;
using ssh_front::ReadSshNote;
using ssh_front::SshNote;
using ssh_front::SshNoteState;

namespace {

bool Same(const SshNote& a, const SshNote& b) {
  return a.State == b.State && a.User == b.User && a.Terminal == b.Terminal && a.Reason == b.Reason &&
         a.Used == b.Used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sent = fuzz::Text(data, size);
  const SshNote note = ReadSshNote(sent);
  switch (note.State) {
    case SshNoteState::Incomplete: fuzz::Require(size < MaxSshNoteBytes && note.Used == 0); break;
    case SshNoteState::Refused:
      fuzz::Require(note.Used <= MaxSshNoteBytes && (note.Used > 0 || !note.Reason.empty()));
      if (note.Used > 0) fuzz::Require(ssh_front::SshRefusalNote(note.Reason) == sent.substr(0, note.Used));
      break;
    case SshNoteState::Caller:
      fuzz::Require(note.Used <= MaxSshNoteBytes && note.Used <= size);
      fuzz::Require(ssh_front::SshCallerNote(note.User, note.Terminal) == sent.substr(0, note.Used));
      fuzz::Require(ReadSshNote(sent.substr(0, note.Used - 1)).State == SshNoteState::Incomplete);
      break;
  }
  // As the server reads it, in pieces: the first prefix that is no longer
  // incomplete reads as the whole does, and every longer one the same.
  SshNote first;
  for (size_t length = 0; length <= size && first.State == SshNoteState::Incomplete; ++length)
    first = ReadSshNote(sent.substr(0, length));
  fuzz::Require(Same(first, note) || (first.State == SshNoteState::Incomplete && note.State == SshNoteState::Incomplete));
  return 0;
}
