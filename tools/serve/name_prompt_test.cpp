#include "tools/serve/name_prompt.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "pc/testing/client_keys.h"

namespace serve {
namespace {

// The prompt on one end of a socket pair (the caller's end is read and
// dropped), over telnet or plain as an SSH or raw caller's line is.
struct Prompt {
  NamePrompt State;
  int Fds[2] = {-1, -1};
  explicit Prompt(bool telnet) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Fds), 0);
    if (telnet) StartTelnet(State, Fds[0], false);
  }
  ~Prompt() {
    close(Fds[0]);
    close(Fds[1]);
  }
  // Types `bytes` in reads of `piece` bytes at `nowMicros`; answers the name once given.
  std::string Type(const std::string& bytes, size_t piece, int64_t nowMicros) {
    std::string name;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const std::string read = bytes.substr(at, piece);
      if (TypeAtPrompt(State, Fds[0], read.data(), read.size(), name, nowMicros) == PromptResult::Named) break;
      char drop[4096];
      while (recv(Fds[1], drop, sizeof drop, MSG_DONTWAIT) > 0) {
      }
    }
    return name;
  }
};

TEST(NamePrompt, EveryTerminalsKeysLeaveNothingOfThemselvesInTheName) {
  for (const pc::testing::ClientKey& key : pc::testing::ClientKeys()) {
    for (bool telnet : {true, false}) {
      for (size_t piece : {size_t{64}, size_t{1}}) {
        SCOPED_TRACE(key.Name() + (telnet ? " telnet" : " plain") + (piece == 1 ? " byte by byte" : " whole"));
        Prompt prompt(telnet);
        EXPECT_EQ(prompt.Type("Ann" + key.Bytes + "e\r", piece, 1000), key.Erases() ? "Ane" : "Anne");
      }
    }
  }
}

TEST(NamePrompt, ALoneEscIsNoPartOfTheNameOnceItsTimeIsUp) {
  Prompt prompt(false);
  EXPECT_EQ(prompt.Type("\x1b", 1, 1000), "");
  EXPECT_EQ(prompt.Type("[Bob\r", 64, 1000 + pc::KeySequenceMicros + 1), "[Bob");
  Prompt soon(false);
  EXPECT_EQ(soon.Type("\x1b", 1, 1000), "");
  EXPECT_EQ(soon.Type("[Bob\r", 64, 2000), "ob");  // ESC [ B is Down
}

// A flood of parameter bytes cut at the sequence's time is dropped while it
// goes on; the name typed after a pause is read.
TEST(NamePrompt, TheRestOfACutSequenceIsNoPartOfTheName) {
  Prompt prompt(false);
  EXPECT_EQ(prompt.Type("\x1b[", 1, 1000), "");
  int64_t now = 1000;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(prompt.Type("1", 1, now += pc::KeySequenceMicros / 4), "");
  EXPECT_EQ(prompt.Type("Bob\r", 1, now + pc::KeySequenceMicros + 1), "Bob");
}

}  // namespace
}  // namespace serve
