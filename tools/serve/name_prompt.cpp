// Telnet negotiation and the name prompt, byte by byte.
#include "tools/serve/name_prompt.h"

#include "tools/serve/hang_up.h"

namespace serve {
namespace {

void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* context) {
  NamePrompt& prompt = *static_cast<NamePrompt*>(context);
  switch (event->type) {
    case TELNET_EV_DATA: prompt.Received.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND: prompt.Reply.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_DO:
      if (event->neg.telopt == TELNET_TELOPT_ECHO) prompt.Echo = true;
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == TELNET_TELOPT_ECHO) prompt.Echo = false;
      break;
    default: break;
  }
}

}  // namespace

void StartNamePrompt(NamePrompt& prompt, int fd) {
  prompt.Telnet.reset(telnet_init(host::TelnetOptions, OnTelnetEvent, 0, &prompt));
  host::OfferTelnetOptions(prompt.Telnet.get());
  Send(fd, prompt.Reply + NamePromptText);
  prompt.Reply.clear();
}

PromptResult TypeAtPrompt(NamePrompt& prompt, int fd, const char* bytes, size_t count, std::string& name) {
  prompt.Received.clear();
  prompt.Reply.clear();
  telnet_recv(prompt.Telnet.get(), bytes, count);
  std::string echo;
  for (unsigned char byte : prompt.Received) {
    const bool restOfEnter = prompt.AfterCr && (byte == '\n' || byte == '\0');
    prompt.AfterCr = false;
    if (restOfEnter) continue;
    if (prompt.Line.Ended) break;  // type-ahead after the answer is not kept
    echo += TypeNameByte(prompt.Line, byte);
    prompt.AfterCr = byte == '\r';
  }
  if (prompt.Echo) telnet_send(prompt.Telnet.get(), echo.data(), echo.size());
  Send(fd, prompt.Reply);
  if (!prompt.Line.Ended) return PromptResult::Waiting;
  if (CheckName(prompt.Line.Typed, name) == NameVerdict::Good) return PromptResult::Named;
  if (prompt.Asks++ == NameAsks) {
    Send(fd, NameGoodbye);
    return PromptResult::GaveUp;
  }
  prompt.Line = {};
  Send(fd, std::string(NameRules) + NamePromptText);
  return PromptResult::Waiting;
}

}  // namespace serve
