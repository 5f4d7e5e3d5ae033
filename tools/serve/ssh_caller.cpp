// SSH callers, as the server sees them: the socketpair to the SSH
// connection's process (ssh_process.h), which first sends a note on how the
// SSH login went; then the probe and the name prompt on a plain line.
#include "host/log.h"
#include "tools/serve/login.h"
#include "tools/serve/prompt_login.h"
#include "tools/ssh_front/note.h"

namespace serve {
namespace {

using ssh_front::MaxSshNoteBytes;
using ssh_front::ReadSshNote;
using ssh_front::SshNote;
using ssh_front::SshNoteState;

void Start(Caller& caller, const ServeContext&, int64_t) { caller.State.emplace<SshNoteWait>(); }

// The caller's bytes after the note stay on the socket for the next phase.
LoginStep TakeNote(Caller& caller, const ServeContext& context, int64_t now) {
  auto& wait = std::get<SshNoteWait>(caller.State);
  SshNote note;
  LoginStep step;
  if (!TakeHandshake(caller, wait.Taken, MaxSshNoteBytes, {"left during the SSH login", "ssh"},
                     [&note](const std::string& seen) {
                       note = ReadSshNote(seen);
                       return Judged{note.State == SshNoteState::Refused, note.State == SshNoteState::Caller, note.Used,
                                     note.Reason};
                     },
                     step))
    return step;
  host::LogForNode(0, "ssh caller " + note.User + " from " + caller.Peer + " terminal " +
                          (note.Terminal.empty() ? "none" : note.Terminal));
  return StartPromptLogin(caller, context, now, false, note.User, note.Terminal);
}

LoginStep Take(Caller& caller, const ServeContext& context, int64_t now) {
  if (std::holds_alternative<SshNoteWait>(caller.State)) return TakeNote(caller, context, now);
  return TakePromptLogin(caller, context, now);
}

// Before its login is done an SSH client has no terminal to show a line on.
std::string Refusal(std::string_view) { return ""; }

bool UnderWay(const Caller& caller) { return std::holds_alternative<PromptLogin>(caller.State); }

}  // namespace

extern const CallerOps SshOps = {"ssh", Start, Take, PromptPhaseDeadline, PromptTimeUp, PromptLateWords, Refusal,
                                 UnderWay};

}  // namespace serve
