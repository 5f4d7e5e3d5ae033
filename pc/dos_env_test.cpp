/*
 * Boots a test machine with a chosen configuration and checks what the argument and environment
 * lookups answer, including the cut at 255 characters and the empty string for anything absent.
 */
#include "pc/dos_env.h"

#include <gtest/gtest.h>

#include "pc/testing/test_machine.h"

namespace pc {
namespace {

TEST(DosCommandLine, ArgumentsAsTyped) {
  MachineConfig config;
  config.Arguments = {"007", "$0A", std::string(300, 'x')};
  testing::BootTestMachine(config);
  EXPECT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(1), "007");
  EXPECT_EQ(ParamStr(2), "$0A");
  EXPECT_EQ(ParamStr(3), std::string(255, 'x'));
  EXPECT_EQ(ParamStr(0), "");
  EXPECT_EQ(ParamStr(4), "");

  // A second boot with an empty configuration shows that the arguments of the first do not linger.
  testing::BootTestMachine({});
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}

TEST(DosEnvironment, GetEnvMatchesUpperCasedNameAgainstWholeEntryNames) {
  MachineConfig config;
  config.Environment = {
      "system=lower",          // names are compared as they stand
      "SYSTEMX=longer name",
      "NOEQUALS",
      "SYSTEM=C:\\BBS\\=x",    // the value keeps any further "="
      "SYSTEM=second",         // the first entry wins
      "EMPTY=",
      "LONG=" + std::string(300, 'v'),
  };
  testing::BootTestMachine(config);
  // "SYS" and "NOEQUALS" expect an empty value: neither the beginning of an entry's name nor an
  // entry without "=" counts as a match.
  struct Case {
    const char* Name;
    std::string Value;
  } cases[] = {
      {"system", "C:\\BBS\\=x"}, {"System", "C:\\BBS\\=x"}, {"SYSTEM", "C:\\BBS\\=x"},
      {"SYS", ""},               {"SYSTEMX", "longer name"}, {"NOEQUALS", ""},
      {"EMPTY", ""},             {"MISSING", ""},            {"long", std::string(255, 'v')},
  };
  for (const Case& c : cases) EXPECT_EQ(GetEnv(c.Name), c.Value) << c.Name;
}

}  // namespace
}  // namespace pc
