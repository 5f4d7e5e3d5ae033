/*
 * Exercises the two line rules directly on hand-built arrays of eight optional line values,
 * without node records or a booted machine. One test matches the warning texts word for word; the
 * other runs a table of callers through the probe rule and checks both the resulting charset and
 * whether a note came back.
 */
#include "launch/startup_checks.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupChecksTest, UnusedAndMissingLinesAreNamed) {
  std::optional<host::LineValue> com[8];
  EXPECT_TRUE(launch::LineWarnings(true, 1, com).empty());
  const std::vector<std::string> missing = launch::LineWarnings(false, 2, com);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0], "warning: the caller is remote on COM2 but QUORLA_COM2 is not set: the door cannot open the port");

  // Only Text is filled in, since the warnings look at nothing else in a bound line.
  com[0].emplace().Text = "tcp-listen:127.0.0.1:2323";
  const std::vector<std::string> unused = launch::LineWarnings(true, 1, com);
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0], "warning: QUORLA_COM1=tcp-listen:127.0.0.1:2323 is unused: the node is a local login, so the "
                       "door never opens a port and a caller on that line sees nothing");
  EXPECT_TRUE(launch::LineWarnings(false, 1, com).empty());
  // COM1 being bound does not help a caller on COM2: only com[1] counts, and it is still empty.
  EXPECT_EQ(launch::LineWarnings(false, 2, com).size(), 1u);
}

TEST(StartupChecksTest, ACallerWithoutAnsiIsNotProbed) {
  const struct {
    const char* What;
    bool Local, Ansi;
    int Port;
    const char* Line;  // on COM2
    host::LineCharset After;
    bool Noted;
  } cases[] = {
      {"no ANSI, auto", false, false, 2, "fd:5,telnet,utf8=auto", host::LineCharset::Cp437, true},
      {"ANSI, auto", false, true, 2, "fd:5,utf8=auto", host::LineCharset::Auto, false},
      {"no ANSI, utf8", false, false, 2, "fd:5,utf8", host::LineCharset::Utf8, false},
      {"no ANSI on another port", false, false, 1, "fd:5,utf8=auto", host::LineCharset::Auto, false},
      {"a local login", true, false, 2, "fd:5,utf8=auto", host::LineCharset::Auto, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::optional<host::LineValue> com[8];
    std::string reason;
    // Each row is parsed into a fresh array, so a charset changed by one row cannot leak into the
    // next.
    ASSERT_TRUE(host::ParseLineValue(c.Line, 1, com[1].emplace(), reason)) << reason;
    const std::string note = launch::KeepAsciiCallersUnprobed(c.Local, c.Ansi, c.Port, com);
    EXPECT_EQ(com[1]->Charset, c.After);
    EXPECT_EQ(note.empty(), !c.Noted) << note;
  }
  // With every line unbound the call must return before it reads a Charset.
  std::optional<host::LineValue> unbound[8];
  EXPECT_EQ(launch::KeepAsciiCallersUnprobed(false, false, 2, unbound), "");
}

}  // namespace
