// The probe and the name prompt over a caller's socket.
#include "tools/serve/prompt_login.h"

#include <algorithm>

#include "host/cp437.h"
#include "host/log.h"
#include "tools/serve/login.h"

namespace serve {
namespace {

// The name prompt, or straight on for an SSH caller whose user name counts.
LoginStep AfterCharset(Caller& caller, const ServeContext& context) {
  auto& login = std::get<PromptLogin>(caller.State);
  // From here on TakePromptLogin sends input to the name prompt, and PromptPhaseDeadline gives the
  // caller's own deadline again.
  login.Probing = false;
  login.Prompt.Line.Cp437 = caller.Charset == host::LineCharset::Cp437;
  if (caller.Kind == ListenerKind::Ssh && !context.Settings.SshNamePrompt) {
    std::string name;
    // A good SSH user name ends the login at once; a bad one is logged and the caller is asked
    // like the others.
    if (CheckUtf8Name(login.SshUser, name) == NameVerdict::Good) return {LoginOutcome::LoggedIn, name, {}, {}, {}};
    host::LogForNode(0, "ssh caller from " + caller.Peer + ": the user name is no name; asking for one");
  }
  AskName(caller.Fd);
  return {};
}

LoginStep DecidedCharset(Caller& caller, const ServeContext& context) {
  const host::CharsetProbe& probe = std::get<PromptLogin>(caller.State).Prompt.Probe;
  // Whatever the probe found other than UTF-8 counts as CP437, so the charset is settled, and no
  // longer Auto, before the name prompt.
  caller.Charset = probe.Result == host::Charset::Utf8 ? host::LineCharset::Utf8 : host::LineCharset::Cp437;
  host::LogForNode(0, std::string(OpsFor(caller.Kind).Name) + " caller from " + caller.Peer + ": " +
                          std::string(host::CharsetName(probe.Result)) + " (" + probe.Reason + ")");
  return AfterCharset(caller, context);
}

LoginStep TakeCharsetProbe(Caller& caller, const ServeContext& context, int64_t now) {
  char bytes[MaxLoginReadBytes];
  LoginStep gone;
  const ssize_t count = ReadLogin(caller, bytes, gone);
  // Zero ends the login with the step in `gone`. A negative count goes on to the probe as no
  // bytes, so that it still sees the time. `now` is in milliseconds and the probe counts
  // microseconds, hence the factor of 1000.
  if (count == 0) return gone;
  auto& login = std::get<PromptLogin>(caller.State);
  if (!TakeProbeAnswer(login.Prompt, caller.Fd, bytes, count < 0 ? 0 : static_cast<size_t>(count), now * 1000))
    return {};
  return DecidedCharset(caller, context);
}

LoginStep TakeNamePrompt(Caller& caller, int64_t now) {
  char bytes[MaxLoginReadBytes];
  LoginStep gone;
  const ssize_t count = ReadLogin(caller, bytes, gone);
  // Unlike the probe, the prompt is not called without bytes; the caller simply stays in this
  // phase.
  if (count < 0) return {};
  if (count == 0) return gone;
  std::string name;
  auto& login = std::get<PromptLogin>(caller.State);
  switch (TypeAtPrompt(login.Prompt, caller.Fd, bytes, static_cast<size_t>(count), name, now * 1000)) {
    case PromptResult::Waiting: return {};
    case PromptResult::Named:
      // The typed name is CP437 and is turned into UTF-8 for the log only; the login step carries
      // it unconverted.
      host::LogForNode(0, std::string(OpsFor(caller.Kind).Name) + " caller " + host::Cp437ToUtf8(name) + " from " +
                              caller.Peer);
      return {LoginOutcome::LoggedIn, name, {}, {}, {}};
    case PromptResult::GaveUp: return Gone(caller, "gave no name");
  }
  return {};
}

}  // namespace

LoginStep StartPromptLogin(Caller& caller, const ServeContext& context, int64_t now, bool telnet,
                           const std::string& sshUser, const std::string& terminal) {
  // This destroys the caller's former state, and `sshUser` and `terminal` are read afterwards, so
  // they must not refer to strings held inside it.
  auto& login = caller.State.emplace<PromptLogin>();
  login.SshUser = sshUser;
  login.Prompt.Probe.TerminalType = terminal;
  if (telnet) StartTelnet(login.Prompt, caller.Fd, context.Settings.Utf8 == host::LineCharset::Auto);
  caller.Charset = context.Settings.Utf8;
  // A charset fixed by the settings skips the probe. An SSH caller with a good name can then be
  // logged in by this very call, so the returned step matters already here.
  if (caller.Charset != host::LineCharset::Auto) return AfterCharset(caller, context);
  login.Probing = true;
  StartProbe(login.Prompt, caller.Fd, now * 1000);
  return {};
}

LoginStep TakePromptLogin(Caller& caller, const ServeContext& context, int64_t now) {
  return std::get<PromptLogin>(caller.State).Probing ? TakeCharsetProbe(caller, context, now)
                                                      : TakeNamePrompt(caller, now);
}

// Rounds the probe's time up to a whole millisecond, so that a wake-up at the deadline does not
// come too early: 1500001 microseconds give 1501, where 1500 would still lie before it. The
// caller's own deadline caps the result.
int64_t PromptPhaseDeadline(const Caller& caller) {
  const auto* login = std::get_if<PromptLogin>(&caller.State);
  if (!login || !login->Probing) return caller.Deadline;
  return std::min(caller.Deadline, (login->Prompt.Probe.DeadlineMicros + 999) / 1000);
}

// Offers the probe no bytes, only the time, so that it can decide on silence. The step is empty
// when no probe is running or it still waits.
LoginStep PromptTimeUp(Caller& caller, const ServeContext& context, int64_t now) {
  auto* login = std::get_if<PromptLogin>(&caller.State);
  if (!login || !login->Probing || !TakeProbeAnswer(login->Prompt, caller.Fd, nullptr, 0, now * 1000)) return {};
  return DecidedCharset(caller, context);
}

std::string PromptLateWords(const Caller& caller) {
  return std::holds_alternative<PromptLogin>(caller.State) ? LoginTimeUp : "";
}

}  // namespace serve
