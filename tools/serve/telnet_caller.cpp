// Telnet callers: negotiation, the probe and the name prompt.
#include "tools/serve/prompt_login.h"

namespace serve {
namespace {

void Start(Caller& caller, const ServeContext& context, int64_t now) {
  StartPromptLogin(caller, context, now, true, "", "");
}

std::string Refusal(std::string_view line) { return std::string(line); }

// A silent connection has not begun; a telnet client answers the offers at once.
bool UnderWay(const Caller& caller) { return caller.BytesIn > 0; }

}  // namespace

extern const CallerOps TelnetOps = {"telnet", Start, TakePromptLogin, PromptPhaseDeadline, PromptTimeUp,
                                    PromptLateWords, Refusal, UnderWay};

}  // namespace serve
