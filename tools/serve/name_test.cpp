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
      {"J\xfcrgen", NameVerdict::NotPrintable, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(CheckName(c.Text, name), c.Verdict) << c.Text;
    EXPECT_EQ(name, c.Name);
  }
}

std::string Type(NameLine& line, const std::string& bytes) {
  std::string echo;
  for (unsigned char b : bytes) echo += TypeNameByte(line, b);
  return echo;
}

TEST(NameLine, EchoesPrintablesEditsAndEndsAtEnter) {
  NameLine line;
  EXPECT_EQ(Type(line, "Bx\x7f\x01ob\r"), "Bx\b \bob\r\n");
  EXPECT_TRUE(line.Ended);
  EXPECT_EQ(line.Typed, "Bob");
  EXPECT_EQ(Type(line, "more"), "");  // nothing after the end
  EXPECT_EQ(line.Typed, "Bob");
}

TEST(NameLine, KeepsOneCharacterPastTheLimitWithoutEchoingIt) {
  NameLine line;
  const std::string typed(40, 'a');
  EXPECT_EQ(Type(line, typed), std::string(30, 'a'));
  EXPECT_EQ(line.Typed.size(), 31u);
  std::string name;
  EXPECT_EQ(CheckName(line.Typed, name), NameVerdict::TooLong);
  EXPECT_EQ(Type(line, "\b"), "");         // the hidden character goes first, silently
  EXPECT_EQ(Type(line, "\b"), "\b \b");
  EXPECT_EQ(Type(line, "\n"), "\r\n");
  EXPECT_EQ(CheckName(line.Typed, name), NameVerdict::Good);
}

}  // namespace
}  // namespace serve
