/*
 * Checks the conversion of console bytes to UTF-8 and the release of text in whole lines, calling
 * both functions directly so that nothing is echoed to standard error.
 */
#include "host/stderr_echo.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(StderrEcho, ConsoleTextBecomesLogText) {
  struct Case {
    std::string Console;
    std::string Log;
  } cases[] = {
      {"Runtime error 2 at 0000:0123.\r\n", "Runtime error 2 at 0000:0123.\n"},
      {"a\nb\rc", "a\nbc"},
      {"\xFE" " Failed\x07\b", "\xE2\x96\xA0 Failed"},
      {"\xC4\xC4", "\xE2\x94\x80\xE2\x94\x80"},
      {std::string("x\0y", 3), "x y"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleTextAsUtf8(c.Console), c.Log) << c.Console;
}

// `pending` carries over from call to call, so each step depends on the one before it.
TEST(StderrEcho, OnlyWholeLinesLeave) {
  std::string pending;
  EXPECT_EQ(TakeWholeLines(pending, "Cho"), "");
  EXPECT_EQ(TakeWholeLines(pending, "ice:"), "");
  EXPECT_EQ(TakeWholeLines(pending, "1\nab\ncd"), "Choice:1\nab\n");
  EXPECT_EQ(pending, "cd");
  EXPECT_EQ(TakeWholeLines(pending, "\n"), "cd\n");
  EXPECT_EQ(pending, "");
  // A line without end is cut rather than held for ever.
  const std::string endless(5000, 'x');
  // 5000 characters exceed the 4096 kept, so all of them leave at once.
  EXPECT_EQ(TakeWholeLines(pending, endless), endless + "\n");
  EXPECT_EQ(pending, "");
}

}  // namespace
}  // namespace host
