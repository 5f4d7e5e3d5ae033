#include "tools/serve/rlogin.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace serve {
namespace {

// What real clients send, byte for byte, and the name each must give.
TEST(RloginHandshake, TheNameIsServerUserAsRealClientsSendIt) {
  struct Case {
    const char* Client;
    std::string Wire;
    RloginNameField Field;
    std::string Name;
  } cases[] = {
      // netkit rlogin -l RlCaller, run as root: the local account first.
      {"netkit rlogin", "\0root\0RlCaller\0xterm/38400\0"s, RloginNameField::ServerUser, "RlCaller"},
      // SyncTERM "RLogin": the password first, then the name.
      {"SyncTERM RLogin", "\0Secret123\0Caller\0ansi-bbs/115200\0"s, RloginNameField::ServerUser, "Caller"},
      // SyncTERM "RLogin Reversed": the name first, then the password; read
      // with the name field set to client-user.
      {"SyncTERM RLogin Reversed", "\0Caller\0Secret123\0ansi-bbs/115200\0"s, RloginNameField::ClientUser,
       "Caller"},
  };
  for (const Case& c : cases) {
    const RloginHandshake h = ReadRloginHandshake(c.Wire, c.Field);
    ASSERT_EQ(h.State, RloginState::Complete) << c.Client << ": " << h.Reason;
    EXPECT_EQ(h.Name, c.Name) << c.Client;
    EXPECT_EQ(h.Used, c.Wire.size()) << c.Client;
  }
  // The other field is a secret here: the default reading of "Reversed"
  // takes the password as the name, which is why the field is the sysop's.
  EXPECT_EQ(ReadRloginHandshake(cases[2].Wire).Name, "Secret123");
}

TEST(RloginHandshake, ACompleteOneGivesNameTagAndLength) {
  const std::string wire = "\0bob\0[Vertrauen]Bob Smith\0ansi/38400\0typed"s;
  RloginHandshake h = ReadRloginHandshake(wire);
  ASSERT_EQ(h.State, RloginState::Complete) << h.Reason;
  EXPECT_EQ(h.Name, "Bob Smith");
  EXPECT_EQ(h.Tag, "Vertrauen");
  EXPECT_EQ(h.Terminal, "ansi/38400");
  EXPECT_EQ(h.Used, wire.size() - 5);
  const RloginHandshake first = ReadRloginHandshake("\0[Vert]Rita\0secret\0ansi\0"s, RloginNameField::ClientUser);
  EXPECT_EQ(first.Name, "Rita");
  EXPECT_EQ(first.Tag, "Vert");
}

TEST(RloginHandshake, EveryCutOfAGoodOneIsIncomplete) {
  const std::string wire = "\0alice\0Alice\0vt100/9600\0"s;
  for (size_t cut = 0; cut < wire.size(); ++cut)
    EXPECT_EQ(ReadRloginHandshake(wire.substr(0, cut)).State, RloginState::Incomplete) << cut;
  EXPECT_EQ(ReadRloginHandshake(wire).Name, "Alice");
}

TEST(RloginHandshake, BadOnesAreRefusedWithAReasonThatShowsNoField) {
  const std::string longField(MaxRloginField + 1, 'x');
  struct Case {
    std::string Wire;
    std::string Reason;
  } cases[] = {
      {"alice\0Alice\0ansi\0"s, "handshake does not start with NUL"},
      {"\0"s + longField, "over-long handshake field"},         // refused before its NUL comes
      {"\0a\0"s + longField + "\0"s, "over-long handshake field"},
      {"\0a\0Al\x01ice\0ansi\0"s, "non-printable byte in handshake"},
      {"\0Al\xe9"s, "non-printable byte in handshake"},
      {"\0bob\0\0ansi\0"s, "no name in the name field"},
      {"\0bob\0[bbs]\0ansi\0"s, "no name in the name field"},
      {"\0bob\0[bbs\0ansi\0"s, "unclosed [tag] in the name field"},
      {"\0b\0"s + std::string(31, 'n') + "\0ansi\0"s, "name longer than 30 characters"},
  };
  for (const Case& c : cases) {
    RloginHandshake h = ReadRloginHandshake(c.Wire);
    EXPECT_EQ(h.State, RloginState::Refused) << c.Reason;
    EXPECT_EQ(h.Reason, c.Reason);
  }
}

}  // namespace
}  // namespace serve
