/*
 * Checks the name rule and the typed answer line directly, without a socket or a clock. Tables
 * pair an input with the verdict or echo it must give and the text that must be kept, and a helper
 * feeds whole strings to the line one byte at a time. The typing tests compare what goes back to
 * the screen with what stays in the line, since the two part company past the length limit.
 */
#include "tools/serve/name.h"

#include <gtest/gtest.h>

namespace serve {
namespace {

TEST(CheckName, TrimsAndHoldsToTheRule) {
  struct Case {
    std::string Text;
    NameVerdict Verdict;
    std::string Name;
  } cases[] = {
      {"Bob", NameVerdict::Good, "Bob"},
      {"  Bob Smith  ", NameVerdict::Good, "Bob Smith"},
      {std::string(30, 'x'), NameVerdict::Good, std::string(30, 'x')},
      {"", NameVerdict::Blank, ""},
      {"    ", NameVerdict::Blank, ""},
      {std::string(31, 'x'), NameVerdict::TooLong, ""},
      {"Bo\tb", NameVerdict::NotPrintable, ""},
      {"J\x81rgen", NameVerdict::Good, "J\x81rgen"},  // code page 437 letters are printable
      {"Bo\x7f", NameVerdict::NotPrintable, ""},
  };
  for (const Case& c : cases) {
    // Fresh for each case: a refused text must leave it untouched, so the name expected beside a
    // refusal is empty.
    std::string name;
    EXPECT_EQ(CheckName(c.Text, name), c.Verdict) << c.Text;
    EXPECT_EQ(name, c.Name);
  }
}

// With the snowman left out, "Ann " still ends in a space, so the trim has to come after the
// conversion. The literal with \x9b is split because the 2 after it would be read as one more hex
// digit.
TEST(CheckUtf8Name, TakesAUserNameInCodePage437OrRefusesItsControlBytes) {
  struct Case {
    std::string Utf8;
    NameVerdict Verdict;
    std::string Name;
  } cases[] = {
      {"J\xc3\xb6rg", NameVerdict::Good, "J\x94rg"},              // o with diaeresis is 94h
      {"Ann \xe2\x98\x83", NameVerdict::Good, "Ann"},              // a snowman is left out
      {"\xd0\x96\xd0\xbe", NameVerdict::Blank, ""},                // nothing the BBS can show
      {"Ann\xc2\x9b" "2J", NameVerdict::NotPrintable, ""},          // the one-character CSI
      {"ev\x1b[2Jil", NameVerdict::NotPrintable, ""},
      {"Bob\xff", NameVerdict::NotPrintable, ""},
      {"Bob\xc3", NameVerdict::NotPrintable, ""},                    // cut inside a character
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(CheckUtf8Name(c.Utf8, name), c.Verdict) << c.Utf8;
    EXPECT_EQ(name, c.Name);
  }
  std::string name;
  std::string thirtyOne;
  // Each of these letters is two bytes of UTF-8 but one of code page 437: 62 bytes become 31
  // characters, one over the limit.
  for (int i = 0; i < 31; ++i) thirtyOne += "\xc3\xa9";
  EXPECT_EQ(CheckUtf8Name(thirtyOne, name), NameVerdict::TooLong);
}

// Every byte comes at time 0, so no escape sequence runs out of time in these tests.
std::string Type(NameLine& line, const std::string& bytes) {
  std::string echo;
  for (unsigned char b : bytes) echo += TypeNameByte(line, b, 0);
  return echo;
}

TEST(NameLine, EchoesPrintablesEditsAndEndsAtEnter) {
  NameLine line;
  // DEL wipes the x with back, space, back; the control byte 01h is neither kept nor echoed.
  EXPECT_EQ(Type(line, "Bx\x7f\x01ob\r"), "Bx\b \bob\r\n");
  EXPECT_TRUE(line.Ended);
  EXPECT_EQ(line.Typed, "Bob");
  EXPECT_EQ(Type(line, "more"), "");  // nothing after the end
  EXPECT_EQ(line.Typed, "Bob");
}

TEST(NameLine, KeepsOneCharacterPastTheLimitWithoutEchoingIt) {
  NameLine line;
  const std::string typed(40, 'a');
  // Letters 1 to 30 are kept and echoed, the 31st is kept unseen, and the 32nd to 40th are dropped
  // because Typed already holds 31.
  EXPECT_EQ(Type(line, typed), std::string(30, 'a'));
  EXPECT_EQ(line.Typed.size(), 31u);
  std::string name;
  EXPECT_EQ(CheckName(line.Typed, name), NameVerdict::TooLong);
  EXPECT_EQ(Type(line, "\b"), "");         // the hidden character goes first, silently
  // Typed goes from 30 to 29 here, so the letter taken back is one on the screen and has to be
  // wiped.
  EXPECT_EQ(Type(line, "\b"), "\b \b");
  EXPECT_EQ(Type(line, "\n"), "\r\n");
  EXPECT_EQ(CheckName(line.Typed, name), NameVerdict::Good);
}

TEST(NameLine, KeepsTheLettersCodePage437HasAndLeavesOutTheRest) {
  struct Case {
    std::string Sent;  // UTF-8
    std::string Typed;  // code page 437
    std::string Echo;
  } cases[] = {
      {"Zo\xc3\xab \xc3\x9c" "n\xc3\xaf\r", "Zo\x89 \x9a" "n\x8b", "Zo\xc3\xab \xc3\x9c" "n\xc3\xaf\r\n"},
      {"A\xe2\x98\x83" "B\xf0\x9f\x98\x80" "C\r", "ABC", "ABC\r\n"},       // a snowman and an emoji
      {"\xc3" "A\xbf\xff\r", "A", "A\r\n"},                               // broken sequences
      {"\xc3\xab\x7f\xc3\xa9\r", "\x82", "\xc3\xab\b \b\xc3\xa9\r\n"},  // one Backspace takes a letter
      {"\xe2\x98\xba\r", "", "\r\n"},                                   // a glyph of a control byte
  };
  for (const Case& c : cases) {
    NameLine line;
    EXPECT_EQ(Type(line, c.Sent), c.Echo) << c.Sent;
    EXPECT_EQ(line.Typed, c.Typed) << c.Sent;
    EXPECT_TRUE(line.Ended);
  }
  NameLine split;  // a letter whose bytes come in two reads
  // The first byte waits in Pending, and the echo comes whole with the second.
  EXPECT_EQ(Type(split, "\xc3"), "");
  EXPECT_EQ(Type(split, "\xab"), "\xc3\xab");
  EXPECT_EQ(split.Typed, "\x89");
}

}  // namespace
}  // namespace serve
