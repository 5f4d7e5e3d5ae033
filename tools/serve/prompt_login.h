// The character-set probe and the name prompt, the login's end for a
// telnet caller and for an SSH caller once its SSH login is done.
#pragma once
#include "tools/serve/caller.h"

namespace serve {

// Puts the caller in the prompt's phase (the probe first under utf8 =
// auto), after telnet's offers when `telnet`. An SSH caller comes with its
// user name and terminal type.
LoginStep StartPromptLogin(Caller& caller, const ServeContext& context, int64_t now, bool telnet,
                           const std::string& sshUser, const std::string& terminal);

LoginStep TakePromptLogin(Caller& caller, const ServeContext& context, int64_t now);
int64_t PromptPhaseDeadline(const Caller& caller);
LoginStep PromptTimeUp(Caller& caller, const ServeContext& context, int64_t now);
std::string PromptLateWords(const Caller& caller);

}  // namespace serve
