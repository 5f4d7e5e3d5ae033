// A caller's login, whatever its kind: the first phase and its greeting,
// the input of each phase, the probe's deadline, the goodbye at the
// deadline.
#pragma once
#include <string>

#include "tools/serve/server.h"

namespace serve {

enum class LoginOutcome { Waiting, LoggedIn, Gone };

struct LoginStep {
  LoginOutcome Outcome = LoginOutcome::Waiting;
  std::string Name;  // LoggedIn: the caller's name, code page 437
};

// Puts the caller in its kind's first phase and greets it.
void StartLogin(Caller& caller, const ServeContext& context, int64_t now);

// Takes what the caller sent, at most MaxLoginReadBytes in one call. Gone:
// the caller left, was refused or gave up (logged); the server closes it.
LoginStep TakeLoginInput(Caller& caller, const ServeContext& context, int64_t now);

// When the caller's phase waits for a time of its own (the probe's answer),
// that time; else the login deadline.
int64_t LoginPhaseDeadline(const Caller& caller);
// That time has come without input: the phase moves on as it can.
LoginStep LoginPhaseTimeUp(Caller& caller, const ServeContext& context, int64_t now);

// The deadline has passed: the caller is told, as its phase allows.
void EndLoginLate(Caller& caller);

}  // namespace serve
