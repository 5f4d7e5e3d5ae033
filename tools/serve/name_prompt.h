// The caller's terminal while logging in: telnet (for telnet callers; an
// SSH caller's bytes come plain), the character-set probe, and the name
// prompt with four tries, the answer echoed once the client lets the server
// echo (always on a plain line, whose far end does not echo).
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "host/charset_probe.h"
#include "host/telnet_options.h"
#include "tools/serve/name.h"

namespace serve {

struct TelnetFree {
  void operator()(telnet_t* telnet) const { telnet_free(telnet); }
};

struct NamePrompt {
  std::unique_ptr<telnet_t, TelnetFree> Telnet;  // none: a plain line
  bool AskTerminal = false;      // telnet: the terminal type and CHARSET are asked
  host::TelnetTerminal Terminal;
  host::CharsetProbe Probe;      // its answers are taken out of what is typed
  std::string Received;  // data of one read, negotiation taken out
  std::string Reply;     // bytes to send back
  bool Echo = false;     // the client let the server echo
  bool AfterCr = false;  // the last byte ended an answer with CR
  NameLine Line;
  int Asks = 1;
};

constexpr const char* NamePromptText = "\r\nQuorla: your name or alias, please: ";
constexpr const char* NameRules =
    "A name is 1 to 30 printable characters; letters this BBS cannot show are left out.\r\n";
constexpr int NameAsks = 4;  // the first question and three more
constexpr const char* NameGoodbye = "No name given. Goodbye.\r\n";
constexpr const char* LoginTimeUp = "\r\nTime to log in is up. Goodbye.\r\n";

enum class PromptResult { Waiting, Named, GaveUp };

// Telnet's offers on `fd` (with the terminal questions when `askTerminal`).
// The prompt must not move once started: the telnet state points at it.
void StartTelnet(NamePrompt& prompt, int fd, bool askTerminal);

// Sends the probe at `nowMicros`.
void StartProbe(NamePrompt& prompt, int fd, int64_t nowMicros);

// Takes bytes during the probe (answering telnet on `fd`); answers whether
// the probe is decided, and then erases the probe's character.
bool TakeProbeAnswer(NamePrompt& prompt, int fd, const char* bytes, size_t count, int64_t nowMicros);

// The first question.
void AskName(int fd);

// Takes bytes the caller sent at `nowMicros`, answering on `fd` (echo,
// negotiation, the prompt again). Named: `name` (code page 437) meets the name rule; GaveUp:
// the last try was no name, and the caller has been told goodbye.
PromptResult TypeAtPrompt(NamePrompt& prompt, int fd, const char* bytes, size_t count, std::string& name,
                          int64_t nowMicros);

}  // namespace serve
