// The login phases: the SSH note, the character-set probe, the name
// prompt and the rlogin handshake.
#include "tools/serve/login.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/cp437.h"
#include "host/log.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/rlogin.h"
#include "tools/ssh_front/note.h"
#include "tools/serve/web_caller.h"

namespace serve {
namespace {

// The handshake can be no longer than its four NULs and three longest fields.
constexpr size_t MaxHandshakeBytes = 4 + 3 * MaxRloginField;

LoginStep Gone(const Caller& caller, const std::string& why) {
  host::LogForNode(0, "caller from " + caller.Peer + " " + why);
  return {LoginOutcome::Gone, {}};
}

// The bytes of a descriptor that is no socket (standard input as a pipe or
// a terminal) are read plainly; `peeked` false then, as they are taken.
ssize_t Receive(int fd, char* bytes, size_t room, int flags, bool& peeked) {
  const ssize_t count = recv(fd, bytes, room, flags);
  peeked = (flags & MSG_PEEK) != 0;
  if (count >= 0 || errno != ENOTSOCK) return count;
  peeked = false;
  return read(fd, bytes, room);
}

// One read of the caller's bytes: -1 when none is there now, 0 when the
// caller left or sent too much (logged).
ssize_t ReadLogin(Caller& caller, char* bytes, LoginStep& gone) {
  bool peeked;
  const ssize_t count = Receive(caller.Fd, bytes, MaxLoginReadBytes, 0, peeked);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -1;
  if (count <= 0) return gone = Gone(caller, "left before the door"), 0;
  if ((caller.BytesIn += static_cast<size_t>(count)) > MaxLoginBytes)
    return gone = Gone(caller, "sent too much while logging in"), 0;
  return count;
}

const char* KindName(const Caller& caller) { return caller.Kind == ListenerKind::Ssh ? "ssh" : "telnet"; }

// The name prompt, or straight on for an SSH caller whose user name counts.
LoginStep AfterCharset(Caller& caller, const ServeContext& context) {
  caller.Prompt.Line.Cp437 = caller.Charset == host::LineCharset::Cp437;
  if (caller.Kind == ListenerKind::Ssh && !context.Settings.SshNamePrompt) {
    std::string name;
    if (CheckUtf8Name(caller.Name, name) == NameVerdict::Good) return {LoginOutcome::LoggedIn, name};
    host::LogForNode(0, "ssh caller from " + caller.Peer + ": the user name is no name; asking for one");
  }
  caller.Phase = LoginPhase::NamePrompt;
  AskName(caller.Fd);
  return {};
}

void StartCharset(Caller& caller, const ServeContext& context, int64_t now) {
  caller.Charset = context.Settings.Utf8;
  if (caller.Charset != host::LineCharset::Auto) return;
  caller.Phase = LoginPhase::CharsetProbe;
  StartProbe(caller.Prompt, caller.Fd, now * 1000);
}

LoginStep DecidedCharset(Caller& caller, const ServeContext& context) {
  const host::CharsetProbe& probe = caller.Prompt.Probe;
  caller.Charset = probe.Result == host::Charset::Utf8 ? host::LineCharset::Utf8 : host::LineCharset::Cp437;
  host::LogForNode(0, std::string(KindName(caller)) + " caller from " + caller.Peer + ": " +
                          std::string(host::CharsetName(probe.Result)) + " (" + probe.Reason + ")");
  return AfterCharset(caller, context);
}

LoginStep TakeCharsetProbe(Caller& caller, const ServeContext& context, int64_t now) {
  char bytes[MaxLoginReadBytes];
  LoginStep gone;
  const ssize_t count = ReadLogin(caller, bytes, gone);
  if (count == 0) return gone;
  if (!TakeProbeAnswer(caller.Prompt, caller.Fd, bytes, count < 0 ? 0 : static_cast<size_t>(count), now * 1000))
    return {};
  return DecidedCharset(caller, context);
}

LoginStep TakeNamePrompt(Caller& caller) {
  char bytes[MaxLoginReadBytes];
  LoginStep gone;
  const ssize_t count = ReadLogin(caller, bytes, gone);
  if (count < 0) return {};
  if (count == 0) return gone;
  std::string name;
  switch (TypeAtPrompt(caller.Prompt, caller.Fd, bytes, static_cast<size_t>(count), name)) {
    case PromptResult::Waiting: return {};
    case PromptResult::Named:
      host::LogForNode(0, std::string(KindName(caller)) + " caller " + host::Cp437ToUtf8(name) + " from " + caller.Peer);
      return {LoginOutcome::LoggedIn, name};
    case PromptResult::GaveUp: return Gone(caller, "gave no name");
  }
  return {};
}

// The SSH connection's process tells how its login went; the caller's
// bytes after the note stay on the socket for the next phase.
LoginStep TakeSshNote(Caller& caller, const ServeContext& context, int64_t now) {
  using namespace ssh_front;
  char bytes[MaxSshNoteBytes];
  bool peeked;  // a socketpair always is
  const ssize_t count = Receive(caller.Fd, bytes, sizeof bytes, MSG_PEEK, peeked);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {};
  if (count <= 0) return Gone(caller, "left during the SSH login");
  const std::string seen = caller.Handshake + std::string(bytes, static_cast<size_t>(count));
  const SshNote note = ReadSshNote(seen);
  if (note.State == SshNoteState::Refused) {
    host::LogForNode(0, "refused ssh from " + caller.Peer + ": " + note.Reason);
    return {LoginOutcome::Gone, {}};
  }
  const size_t take = note.State == SshNoteState::Caller ? note.Used - caller.Handshake.size() : static_cast<size_t>(count);
  if (Receive(caller.Fd, bytes, take, 0, peeked) != static_cast<ssize_t>(take))
    return Gone(caller, "left during the SSH login");
  caller.Handshake.append(bytes, take);
  if (note.State == SshNoteState::Incomplete) return {};
  caller.Name = note.User;
  host::LogForNode(0, "ssh caller " + note.User + " from " + caller.Peer + " terminal " +
                          (note.Terminal.empty() ? "none" : note.Terminal));
  caller.Prompt.Probe.TerminalType = note.Terminal;
  StartCharset(caller, context, now);
  return caller.Phase == LoginPhase::CharsetProbe ? LoginStep{} : AfterCharset(caller, context);
}

// The handshake's bytes are taken off the socket and no more: what the
// caller typed after it stays there for the door to read, in order. (From
// a descriptor that cannot be peeked at, what was read is taken.)
LoginStep TakeRloginHandshake(Caller& caller) {
  char bytes[MaxHandshakeBytes + 1];
  bool peeked;
  const ssize_t count = Receive(caller.Fd, bytes, sizeof bytes, MSG_PEEK, peeked);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {};
  if (count <= 0) return Gone(caller, "left before the door");
  const std::string seen = caller.Handshake + std::string(bytes, static_cast<size_t>(count));
  const RloginHandshake handshake = ReadRloginHandshake(seen);
  if (handshake.State == RloginState::Refused) {
    host::LogForNode(0, "refused rlogin from " + caller.Peer + ": " + handshake.Reason);
    return {LoginOutcome::Gone, {}};
  }
  const size_t take = handshake.State == RloginState::Complete ? handshake.Used - caller.Handshake.size()
                                                                : static_cast<size_t>(count);
  if (peeked && Receive(caller.Fd, bytes, take, 0, peeked) != static_cast<ssize_t>(take))
    return Gone(caller, "left before the door");
  caller.Handshake.append(bytes, take);
  if (handshake.State == RloginState::Incomplete) return {};
  Send(caller.Fd, std::string(1, '\0'));
  host::LogForNode(0, "rlogin caller " + handshake.Name + (handshake.Tag.empty() ? "" : " [" + handshake.Tag + "]") +
                          " from " + caller.Peer + " terminal " + handshake.Terminal);
  return {LoginOutcome::LoggedIn, handshake.Name};
}

}  // namespace

void StartLogin(Caller& caller, const ServeContext& context, int64_t now) {
  caller.Charset = context.Settings.Utf8;
  switch (caller.Kind) {
    case ListenerKind::Telnet:
      StartTelnet(caller.Prompt, caller.Fd, context.Settings.Utf8 == host::LineCharset::Auto);
      caller.Phase = LoginPhase::NamePrompt;
      StartCharset(caller, context, now);
      if (caller.Phase == LoginPhase::NamePrompt) AfterCharset(caller, context);
      break;
    case ListenerKind::Rlogin: caller.Phase = LoginPhase::RloginHandshake; break;
    case ListenerKind::Ssh: caller.Phase = LoginPhase::SshNote; break;
    case ListenerKind::Web:  // the browser speaks first
      caller.Phase = LoginPhase::Web;
      caller.Web.PeerHost = caller.PeerHost;
      break;
  }
}

LoginStep TakeLoginInput(Caller& caller, const ServeContext& context, int64_t now) {
  switch (caller.Phase) {
    case LoginPhase::NamePrompt: return TakeNamePrompt(caller);
    case LoginPhase::RloginHandshake: return TakeRloginHandshake(caller);
    case LoginPhase::SshNote: return TakeSshNote(caller, context, now);
    case LoginPhase::CharsetProbe: return TakeCharsetProbe(caller, context, now);
    case LoginPhase::Web: return TakeWebCaller(caller, context.Web);
  }
  return {};
}

int64_t LoginPhaseDeadline(const Caller& caller) {
  if (caller.Phase == LoginPhase::CharsetProbe)
    return std::min(caller.Deadline, (caller.Prompt.Probe.DeadlineMicros + 999) / 1000);
  return caller.Deadline;
}

LoginStep LoginPhaseTimeUp(Caller& caller, const ServeContext& context, int64_t now) {
  if (caller.Phase != LoginPhase::CharsetProbe || !TakeProbeAnswer(caller.Prompt, caller.Fd, nullptr, 0, now * 1000))
    return {};
  return DecidedCharset(caller, context);
}

void EndLoginLate(Caller& caller) {
  host::LogForNode(0, "caller from " + caller.Peer + " did not log in in time");
  switch (caller.Phase) {
    case LoginPhase::NamePrompt:
    case LoginPhase::CharsetProbe: Send(caller.Fd, LoginTimeUp); break;
    case LoginPhase::Web: Send(caller.Fd, WebTimeUp(caller.Web)); break;
    case LoginPhase::RloginHandshake: break;  // the client shows nothing before its NUL
    case LoginPhase::SshNote: break;          // the SSH login is not done: nothing to show on
  }
}

}  // namespace serve
