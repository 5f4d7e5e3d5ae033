/*
 * Feeds ReadSshNote a table of byte strings, some built by the two writers and some by hand, and
 * compares every field of the result. The rows cover whole notes, notes cut short, a wrong first
 * byte and notes past the size limit.
 */
#include "tools/ssh_front/note.h"

#include <gtest/gtest.h>

namespace ssh_front {
namespace {

TEST(SshNote, CallerRefusalAndWhatFollows) {
  // Used counts the note alone: "typed" is not in the 12, and the refusal is 1 + 22 + 1 = 24. The
  // last row does end in LF, but at index 257, past the limit, so it is refused too.
  const struct {
    std::string Bytes;
    SshNoteState State;
    std::string User, Terminal, Reason;
    size_t Used;
  } cases[] = {
      {SshCallerNote("tess", "xterm") + "typed", SshNoteState::Caller, "tess", "xterm", "", 12},
      {SshCallerNote("", ""), SshNoteState::Caller, "", "", "", 3},
      {SshRefusalNote("asked to run a command"), SshNoteState::Refused, "", "", "asked to run a command", 24},
      {"", SshNoteState::Incomplete, "", "", "", 0},
      {"Stess", SshNoteState::Incomplete, "", "", "", 0},
      {std::string("Stess\0xte", 9), SshNoteState::Incomplete, "", "", "", 0},
      {"Rhalf a reason", SshNoteState::Incomplete, "", "", "", 0},
      {"Xjunk", SshNoteState::Refused, "", "", "no SSH note", 0},
      {"S" + std::string(MaxSshNoteBytes, 'a'), SshNoteState::Refused, "", "", "an SSH note without an end", 0},
      {"R" + std::string(MaxSshNoteBytes, 'a') + "\n", SshNoteState::Refused, "", "", "an SSH note without an end", 0},
  };
  for (const auto& c : cases) {
    const SshNote note = ReadSshNote(c.Bytes);
    EXPECT_EQ(note.State, c.State) << c.Bytes;
    EXPECT_EQ(note.User, c.User) << c.Bytes;
    EXPECT_EQ(note.Terminal, c.Terminal) << c.Bytes;
    EXPECT_EQ(note.Reason, c.Reason) << c.Bytes;
    EXPECT_EQ(note.Used, c.Used) << c.Bytes;
  }
}

}  // namespace
}  // namespace ssh_front
