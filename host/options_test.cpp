#include "host/options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct Parsed {
  bool Flag = false, Maybe = false;
  std::string Text, Host, Port, MaybeValue;
  std::vector<std::string> List, Operands;
  // Starts outside the table's range of 1 to 255, so a number that was never stored shows.
  int Number = -1;
  std::string Error;
};

Parsed Read(std::vector<const char*> args) {
  Parsed p;
  const std::vector<Setting> table = {
      {"--flag", "", "a switch", host::Switch(&p.Flag)},
      {"--text", "T", "a text", host::Text(&p.Text)},
      {"-o", "OUT", "short", host::Text(&p.Text)},
      {"--many", "M", "a list", host::List(&p.List)},
      {"--count", "N", "a number", host::Number(&p.Number, 1, 255)},
      {"--listen", "HOST:PORT", "an address", host::HostPort(&p.Host, &p.Port)},
      {"--rlogin", "HOST:PORT", "either", host::MaybeText(&p.Maybe, &p.MaybeValue)},
  };
  args.insert(args.begin(), "program");
  ReadOptions(table, static_cast<int>(args.size()), args.data(), p.Operands, p.Error);
  return p;
}

TEST(Options, ValuesOperandsAndTheirForms) {
  // "-o" and "--text" share one variable, and the later "out" replaces "x y". "-5" is an operand
  // before "--" ends the options, "--flag2" only because of it.
  Parsed p = Read({"a", "--flag", "--text", "x y", "--many", "1", "--many=2", "--count=255", "-o", "out", "-5", "--",
                   "--flag2"});
  EXPECT_EQ(p.Error, "");
  EXPECT_TRUE(p.Flag);
  EXPECT_EQ(p.Text, "out");
  EXPECT_EQ(p.List, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(p.Number, 255);
  EXPECT_EQ(p.Operands, (std::vector<std::string>{"a", "-5", "--flag2"}));

  // The brackets around the IPv6 address are gone from the stored host. "--rlogin" comes last,
  // with nothing to take as a value, so it acts as a switch.
  p = Read({"--listen", "[::1]:2323", "--rlogin"});
  EXPECT_EQ(p.Host + " " + p.Port, "::1 2323");
  EXPECT_TRUE(p.Maybe);
  // With a value given, only the text is set and the switch stays false.
  p = Read({"--rlogin", "127.0.0.1:513", "--flag"});
  EXPECT_EQ(p.MaybeValue, "127.0.0.1:513");
  EXPECT_FALSE(p.Maybe);
}

TEST(Options, EachRefusalNamesTheOptionAndWhatItTakes) {
  const struct {
    std::vector<const char*> Args;
    const char* Error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--flag=yes"}, "--flag takes no value"},
      {{"--text"}, "--text needs a value"},
      {{"--text", "--flag"}, "--text needs a value"},
      {{"--text="}, "--text needs a value"},
      {{"--count", "0"}, "--count takes a number from 1 to 255, not '0'"},
      {{"--count", "256"}, "--count takes a number from 1 to 255, not '256'"},
      {{"--count", "abc"}, "--count takes a number from 1 to 255, not 'abc'"},
      {{"--count", "+5"}, "--count takes a number from 1 to 255, not '+5'"},
      {{"--count", " 5"}, "--count takes a number from 1 to 255, not ' 5'"},
      {{"--count", "99999999999999999999"}, "--count takes a number from 1 to 255, not '99999999999999999999'"},
      {{"--listen", "127.0.0.1:99999"}, "--listen takes a port number from 0 to 65535, not '99999'"},
      {{"--listen", "127.0.0.1:telnet"}, "--listen takes a port number from 0 to 65535, not 'telnet'"},
      {{"--listen", "2323"}, "--listen takes HOST:PORT, not '2323'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    EXPECT_EQ(Read(c.Args).Error, c.Error);
  }
}

TEST(Options, HelpWrapsUnderItselfAndNamesRanges) {
  const std::vector<Setting> table = {
      {"--count", "N", "how many of the things there are to count on this node of ours", host::Number(nullptr, 1, 9)},
      {"--flag", "", "on", host::Switch(nullptr)},
  };
  EXPECT_EQ(OptionsHelp(table),
            "  --count N  how many of the things there are to count on this node of ours (1\n"
            "             to 9)\n"
            "  --flag     on\n");
  EXPECT_EQ(UsageRefusal("quorla", "unknown option '-x'"), "quorla: unknown option '-x'\nTry 'quorla --help'.\n");
}

}  // namespace
}  // namespace host
