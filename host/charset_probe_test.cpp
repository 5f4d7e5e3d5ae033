/*
 * Drives the probe with scripted caller bytes and fixed clock values, so no terminal or real
 * waiting is involved. A table row gets a fresh probe that is started, told what the caller's side
 * reported, fed its answers and asked once to decide. A second test checks that the erase bytes
 * follow from the reports, or from the decided character set when none came.
 */
#include "host/charset_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

constexpr int64_t Start = 5000000;
// Exactly the deadline: DecideCharset compares with >=, so this is the first microsecond that
// counts as late.
constexpr int64_t Late = Start + CharsetProbeMicros;

struct Case {
  const char* Name;
  std::vector<std::string> Answers;  // each taken in one piece
  std::string Type;
  std::string Accepted;
  bool Pending = false;
  int64_t DecideAt = Start;
  bool Decided;
  Charset Result = Charset::Cp437;
  std::string Others = "";  // the bytes that are no part of a report
};

TEST(CharsetProbe, EvidenceInItsOrder) {
  // Columns 40 then 41 differ by 1 and give UTF-8; 1 then 3 differ by 2 and give code page 437,
  // even for an xterm. Among the junk, ESC [ x is handed back once x rules a report out, while the
  // two malformed reports ending in R are dropped uncounted.
  const Case cases[] = {
      {"UTF-8 terminal", {"\x1b[3;1R\x1b[3;2R"}, "", "", false, Start, true, Charset::Utf8},
      {"CP437 terminal", {"\x1b[3;1R", "\x1b[3;3R"}, "xterm", "", false, Start, true, Charset::Cp437},
      {"reports in pieces", {"\x1b", "[12;4", "0R\x1b[", "12;41R"}, "", "", false, Start, true, Charset::Utf8},
      {"keys around the reports", {"a\x1b[1;1Rb\x1b[A\x1b[1;2R\r"}, "", "", false, Start, true, Charset::Utf8,
       "ab\x1b[A\r"},
      {"one report: waits", {"\x1b[1;1R"}, "", "", false, Start, false},
      {"silent: code page 437 at the deadline", {}, "", "", false, Late, true, Charset::Cp437},
      {"silent xterm: its type", {}, "xterm-256color", "", false, Late, true, Charset::Utf8},
      {"silent ansi-bbs: its type", {}, "ansi-bbs", "", false, Late, true, Charset::Cp437},
      {"rows differ: the type", {"\x1b[1;80R\x1b[2;1R"}, "screen", "", false, Start, true, Charset::Utf8},
      {"accepted charset first", {"\x1b[1;1R\x1b[1;3R"}, "", "UTF-8", false, Start, true, Charset::Utf8},
      {"accepted IBM437", {}, "xterm", "IBM437", false, Start, true, Charset::Cp437},
      {"charset pending: waits", {"\x1b[1;1R\x1b[1;2R"}, "", "", true, Start, false},
      {"charset never answered", {"\x1b[1;1R\x1b[1;2R"}, "", "", true, Late, true, Charset::Utf8},
      {"unknown accepted set: the probe", {"\x1b[1;1R\x1b[1;2R"}, "", "KOI8-R", false, Start, true, Charset::Utf8},
      {"junk is not a report", {"\x1b[x\x1b[1;R\x1b[;1R"}, "", "", false, Late, true, Charset::Cp437,
       "\x1b[x"},
      {"endless report swallowed", {"\x1b[1;" + std::string(5000, '1'), std::string(5000, '2'), "R ok"}, "", "",
       false, Late, true, Charset::Cp437, " ok"},
      {"reports past the asked ones are keys", {"\x1b[1;1R\x1b[1;2R\x1b[1;3R"}, "", "", false, Start, true,
       Charset::Utf8, "\x1b[1;3R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CharsetProbe probe;
    EXPECT_EQ(StartCharsetProbe(probe, Start), "\x1b[6n\xC3\xA9\x1b[6n");
    probe.TerminalType = c.Type;
    probe.AcceptedCharset = c.Accepted;
    probe.CharsetPending = c.Pending;
    std::string others;
    // One probe takes all the pieces, since a report cut between them survives only in its Partial
    // and Skipping.
    for (const std::string& answer : c.Answers) others += TakeCharsetProbeBytes(probe, answer);
    EXPECT_EQ(others, c.Others);
    EXPECT_EQ(DecideCharset(probe, c.DecideAt), c.Decided);
    // An undecided probe still holds the default Result and an empty Reason, so neither is
    // checked.
    if (c.Decided) {
      EXPECT_EQ(probe.Result, c.Result) << probe.Reason;
      EXPECT_FALSE(probe.Reason.empty());
    }
  }
}

TEST(CharsetProbe, EraseOverwritesWhereTheCharacterWent) {
  CharsetProbe probe;
  StartCharsetProbe(probe, Start);
  TakeCharsetProbeBytes(probe, "\x1b[7;20R\x1b[7;21R");
  ASSERT_TRUE(DecideCharset(probe, Start));
  EXPECT_EQ(CharsetProbeErase(probe), "\x1b[7;20H  \x1b[7;20H");
  CharsetProbe silent;
  StartCharsetProbe(silent, Start);
  ASSERT_TRUE(DecideCharset(silent, Late));
  // With no report and code page 437 decided, the character is taken as two glyphs: back two,
  // blank two, back two.
  EXPECT_EQ(CharsetProbeErase(silent), "\b\b  \b\b");
}

}  // namespace
}  // namespace host
