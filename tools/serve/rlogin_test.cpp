/*
 * Checks ReadRloginHandshake on whole, cut and malformed byte strings, with no socket involved.
 * The wire strings use the s suffix because they hold NULs, at which a plain literal would end
 * when made into a std::string.
 */
#include "tools/serve/rlogin.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace serve {
namespace {

TEST(RloginHandshake, ACompleteOneGivesNameTagAndLength) {
  const std::string wire = "\0[Vertrauen]Bob Smith\0bob\0ansi/38400\0typed"s;
  RloginHandshake h = ReadRloginHandshake(wire);
  ASSERT_EQ(h.State, RloginState::Complete) << h.Reason;
  EXPECT_EQ(h.Name, "Bob Smith");
  EXPECT_EQ(h.Tag, "Vertrauen");
  EXPECT_EQ(h.ServerUser, "bob");
  EXPECT_EQ(h.Terminal, "ansi/38400");
  // The five bytes of "typed" follow the handshake and must not be counted in it.
  EXPECT_EQ(h.Used, wire.size() - 5);
}

TEST(RloginHandshake, EveryCutOfAGoodOneIsIncomplete) {
  const std::string wire = "\0Alice\0alice\0vt100/9600\0"s;
  // Starts with nothing received and stops one byte short, so the last cut lacks just the closing
  // NUL.
  for (size_t cut = 0; cut < wire.size(); ++cut)
    EXPECT_EQ(ReadRloginHandshake(wire.substr(0, cut)).State, RloginState::Incomplete) << cut;
  EXPECT_EQ(ReadRloginHandshake(wire).Name, "Alice");
}

TEST(RloginHandshake, BadOnesAreRefusedWithAReason) {
  // One byte over the limit: 65.
  const std::string longField(MaxRloginField + 1, 'x');
  struct Case {
    std::string Wire;
    std::string Reason;
  } cases[] = {
      {"Alice\0alice\0ansi\0"s, "handshake does not start with NUL"},
      {"\0"s + longField, "over-long handshake field"},         // refused before its NUL comes
      {"\0a\0"s + longField + "\0"s, "over-long handshake field"},
      {"\0Al\x01ice\0a\0ansi\0"s, "non-printable byte in handshake"},
      {"\0Al\xe9"s, "non-printable byte in handshake"},
      {"\0\0bob\0ansi\0"s, "no name in client user"},
      {"\0[bbs]\0bob\0ansi\0"s, "no name in client user"},
      {"\0[bbs\0bob\0ansi\0"s, "unclosed [tag] in client user"},
      {"\0"s + std::string(31, 'n') + "\0b\0ansi\0"s, "name in client user longer than 30 characters"},
  };
  for (const Case& c : cases) {
    RloginHandshake h = ReadRloginHandshake(c.Wire);
    // The expected reason labels the failing case, as the wire bytes may not print.
    EXPECT_EQ(h.State, RloginState::Refused) << c.Reason;
    EXPECT_EQ(h.Reason, c.Reason);
  }
}

}  // namespace
}  // namespace serve
