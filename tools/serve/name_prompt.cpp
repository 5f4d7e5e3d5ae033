// Telnet negotiation, the probe's answers and the name prompt, byte by byte.
#include "tools/serve/name_prompt.h"

#include "tools/serve/hang_up.h"

namespace serve {
namespace {

// libtelnet calls this back while telnet_recv or telnet_send runs. Bytes and the echo flag are
// filed in the prompt, and the function that called libtelnet sends Reply afterwards.
void OnTelnetEvent(telnet_t* telnet, telnet_event_t* event, void* context) {
  NamePrompt& prompt = *static_cast<NamePrompt*>(context);
  if (prompt.AskTerminal) host::TakeTelnetTerminalEvent(telnet, event, prompt.Terminal);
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

// The caller's data of one read: telnet taken out (its answers sent) and the
// probe's position reports too.
void Receive(NamePrompt& prompt, int fd, const char* bytes, size_t count) {
  // The telnet callback appends to both, so anything an earlier read left would be typed or sent a
  // second time.
  prompt.Received.clear();
  prompt.Reply.clear();
  if (prompt.Telnet)
    telnet_recv(prompt.Telnet.get(), bytes, count);
  else
    prompt.Received.assign(bytes, count);
  Send(fd, prompt.Reply);
  prompt.Reply.clear();
  // Telnet commands may stand in the middle of a position report, so they have to be out before
  // the probe looks for its own bytes.
  prompt.Received = host::TakeCharsetProbeBytes(prompt.Probe, prompt.Received);
  // While the client has named no terminal type, the one the probe already holds is kept.
  prompt.Probe.TerminalType = prompt.Terminal.Type.empty() ? prompt.Probe.TerminalType : prompt.Terminal.Type;
  prompt.Probe.AcceptedCharset = prompt.Terminal.AcceptedCharset;
  prompt.Probe.CharsetPending = prompt.Terminal.CharsetPending;
}

// Bytes as the caller's terminal gets them: through telnet when there is.
void SendData(NamePrompt& prompt, int fd, const std::string& data) {
  if (!prompt.Telnet) return Send(fd, data);
  prompt.Reply.clear();
  // telnet_send doubles a byte 255, which the client would otherwise take for the start of a
  // command, and the callback gathers the result in Reply.
  telnet_send(prompt.Telnet.get(), data.data(), data.size());
  Send(fd, prompt.Reply);
  prompt.Reply.clear();
}

}  // namespace

void StartTelnet(NamePrompt& prompt, int fd, bool askTerminal) {
  prompt.AskTerminal = askTerminal;
  prompt.Telnet.reset(telnet_init(host::TelnetOptions(askTerminal), OnTelnetEvent, 0, &prompt));
  host::OfferTelnetOptions(prompt.Telnet.get());
  if (askTerminal) host::AskTelnetTerminal(prompt.Telnet.get());
  Send(fd, prompt.Reply);
  prompt.Reply.clear();
}

void StartProbe(NamePrompt& prompt, int fd, int64_t nowMicros) {
  SendData(prompt, fd, host::StartCharsetProbe(prompt.Probe, nowMicros));
}

bool TakeProbeAnswer(NamePrompt& prompt, int fd, const char* bytes, size_t count, int64_t nowMicros) {
  if (count > 0) Receive(prompt, fd, bytes, count);  // what is typed before the prompt is not kept
  // A call with a count of 0 skips the read and asks again with the new time alone.
  if (!host::DecideCharset(prompt.Probe, nowMicros)) return false;
  prompt.Terminal.Settled = true;
  SendData(prompt, fd, host::CharsetProbeErase(prompt.Probe));
  return true;
}

// The text is plain ASCII with no byte 255, so it can go out without telnet's escaping.
void AskName(int fd) { Send(fd, NamePromptText); }

PromptResult TypeAtPrompt(NamePrompt& prompt, int fd, const char* bytes, size_t count, std::string& name,
                          int64_t nowMicros) {
  Receive(prompt, fd, bytes, count);
  std::string echo;
  for (unsigned char byte : prompt.Received) {
    // Enter may come as CR LF or CR NUL. The flag outlives the read: with CR at the end of one
    // read and LF at the start of the next, the LF does not answer the repeated question with a
    // blank name.
    const bool restOfEnter = prompt.AfterCr && (byte == '\n' || byte == '\0');
    prompt.AfterCr = false;
    if (restOfEnter) continue;
    if (prompt.Line.Ended) break;  // type-ahead after the answer is not kept
    echo += TypeNameByte(prompt.Line, byte, nowMicros);
    prompt.AfterCr = byte == '\r';
  }
  // A telnet client that has not agreed to ECHO shows its own typing, and an echo from here would
  // double it.
  if (prompt.Echo || !prompt.Telnet) SendData(prompt, fd, echo);
  if (!prompt.Line.Ended) return PromptResult::Waiting;
  if (CheckName(prompt.Line.Typed, name) == NameVerdict::Good) return PromptResult::Named;
  // Asks starts at 1, so the first three refusals compare 1, 2 and 3 with 4 and ask again; the
  // fourth finds 4 and ends the login.
  if (prompt.Asks++ == NameAsks) {
    Send(fd, NameGoodbye);
    return PromptResult::GaveUp;
  }
  prompt.Line = {};
  Send(fd, std::string(NameRules) + NamePromptText);
  return PromptResult::Waiting;
}

}  // namespace serve
