/*
 * Feeds settings texts straight to the parser and compares the values and error lines that come
 * out, without touching the disk. One test holds the sample file and an empty text to the built-in
 * defaults, one sets values of each kind, and one collects an error for each sort of bad line.
 * Errors gather in a vector that the caller owns, so a single parse can be checked for all of its
 * messages at once.
 */
#include "launch/settings_file.h"

#include <gtest/gtest.h>

#include "launch/sample_settings.h"

namespace {

// The path is never opened. It gives the directory that relative values count from, /srv/door, and
// the prefix of the error lines.
launch::SysopSettings Parse(const std::string& text, std::vector<std::string>& errors) {
  return launch::ParseSettingsFile("/srv/door/quorla.conf", text, errors);
}

TEST(SettingsFileTest, TheSampleFileGivesExactlyTheDefaults) {
  std::vector<std::string> errors;
  const launch::SysopSettings sample = Parse(launch::SampleSettings, errors);
  // Both parses add to the same `errors`, so the one check below covers the two of them.
  const launch::SysopSettings none = Parse("", errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // A plain SysopSettings has empty paths, because the parser works them out from the file's
  // place; so the area and node directory are compared with literals instead.
  const launch::SysopSettings defaults;
  // Going through both results ties the sample to the defaults: changing a default in the code
  // without changing the sample, or the other way round, fails here.
  for (const launch::SysopSettings* s : {&sample, &none}) {
    EXPECT_EQ(s->Area, "/srv/door/MSGS");
    EXPECT_EQ(s->NodeDirectory, "/srv/door/nodes");
    EXPECT_EQ(s->Prompt, defaults.Prompt);
    for (int k = 0; k < launch::ArtistCount; ++k) {
      EXPECT_EQ(s->Artist[k], defaults.Artist[k]);
      EXPECT_EQ(s->ArtistDescription[k], defaults.ArtistDescription[k]);
    }
    // The index is printed on failure, since twenty macros would otherwise look alike in the
    // report.
    for (int k = 0; k < launch::MacroCount; ++k) EXPECT_EQ(s->Macro[k], defaults.Macro[k]) << k;
    EXPECT_EQ(s->StatusForeground, defaults.StatusForeground);
    EXPECT_EQ(s->StatusBackground, defaults.StatusBackground);
    EXPECT_EQ(s->PagedForeground, defaults.PagedForeground);
    EXPECT_FALSE(s->ShowRealName);
    EXPECT_EQ(s->UnfiledDirectory, "");
    EXPECT_EQ(s->CaptureDirectory, "");
    EXPECT_FALSE(s->WriteBackTime);
    // The one key the sample names otherwise: auto, for the lines the door owns.
    EXPECT_EQ(s->Utf8, s == &sample ? host::LineCharset::Auto : host::LineCharset::Cp437);
    EXPECT_EQ(s->OrderHook, "");
    EXPECT_FALSE(s->ConsoleCopy);
    EXPECT_EQ(s->InheritedSocketTelnet, launch::SocketTelnet::Auto);
    EXPECT_EQ(s->Log, "");
    EXPECT_EQ(s->SysopSocketDirectory, "");
  }
}

TEST(SettingsFileTest, ValuesAndPaths) {
  std::vector<std::string> errors;
  // The text mixes LF and CRLF line ends, an indented comment, a blank line and a key with no
  // spaces around "=", all of which must parse.
  const launch::SysopSettings s = Parse(
      "  # a comment\r\n\n"
      "area = /var/spool/orders\r\n"
      "node_directory=run/nodes\n"
      "capture_directory = ../cap\n"
      "order_hook = bin/hook.sh\n"
      "log = door.log\nsysop_socket_directory = /run/quorla\n"
      "artist3 = Åsa Ström\n"
      "artist2_description =\n"
      "ctrl_f10 = a\\\\b\\r\\n\n"
      "name = real\nutf8 = yes\nwrite_back_time = yes\nconsole_copy = yes\n"
      "status_foreground = 0\nstatus_background = 7\npaged_foreground = 15\n"
      "serve_minutes = 45\nsocket_telnet = no\nlock_wait_seconds = 60\norders_per_call = 500\n",
      errors);
  // The message is built only when the check fails, so front() is not called on an empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(s.Area, "/var/spool/orders");
  EXPECT_EQ(s.NodeDirectory, "/srv/door/run/nodes");
  // The ".." is kept as written: a relative path is joined to the file's directory but not
  // simplified.
  EXPECT_EQ(s.CaptureDirectory, "/srv/door/../cap");
  EXPECT_EQ(s.OrderHook, "/srv/door/bin/hook.sh");
  EXPECT_EQ(s.Log, "/srv/door/door.log");
  EXPECT_EQ(s.SysopSocketDirectory, "/run/quorla");
  // The UTF-8 letters of the file become single code page 437 bytes, 8F for "Å" and 94 for "ö".
  EXPECT_EQ(s.Artist[2], "\x8F" "sa Str\x94m");
  // An empty text is a value like any other, unlike an empty area, which the next test sees
  // refused.
  EXPECT_EQ(s.ArtistDescription[1], "");
  // The file holds a\\b\r\n with its backslashes written out, which unescapes to five characters.
  // ctrl_f10 is the last macro, 10 + 9.
  EXPECT_EQ(s.Macro[19], "a\\b\r\n");
  EXPECT_TRUE(s.ShowRealName && s.WriteBackTime && s.ConsoleCopy);
  EXPECT_EQ(s.Utf8, host::LineCharset::Utf8);
  // The three colours sit on the edges of their ranges, 0 to 15 and 0 to 7, which must be
  // accepted.
  EXPECT_EQ(s.StatusForeground, 0);
  EXPECT_EQ(s.StatusBackground, 7);
  EXPECT_EQ(s.PagedForeground, 15);
  EXPECT_EQ(s.ServeMinutes, 45);
  EXPECT_EQ(s.LockWaitSeconds, 60);
  EXPECT_EQ(s.OrdersPerCall, 500);
  EXPECT_EQ(s.InheritedSocketTelnet, launch::SocketTelnet::No);
}

TEST(SettingsFileTest, EachBadLineIsNamedWithFileLineAndKey) {
  std::vector<std::string> errors;
  Parse("artist1 = Ann\n"
        "just words\n"
        "colour = red\n"
        "artist1 = Bob\n"
        "status_background = 8\n"
        "status_foreground = -1\n"
        "utf8 = on\n"
        "name = handle\n"
        "artist2 = " + std::string(31, 'x') + "\n"
        "shift_f3 = C:\\DOS\n"
        "area =\n"
        "= value\n"
        "serve_minutes = 1441\n"
        "socket_telnet = maybe\n"
        "lock_wait_seconds = 0\n"
        "orders_per_call = 100001\n",
        errors);
  const std::vector<std::string> expected = {
      "/srv/door/quorla.conf:2: \"just words\" is not a key = value line",
      "/srv/door/quorla.conf:3: colour: unknown key",
      "/srv/door/quorla.conf:4: artist1: given twice",
      "/srv/door/quorla.conf:5: status_background: must be a colour number from 0 to 7",
      "/srv/door/quorla.conf:6: status_foreground: must be a colour number from 0 to 15",
      "/srv/door/quorla.conf:7: utf8: must be yes, no or auto",
      "/srv/door/quorla.conf:8: name: must be alias or real",
      "/srv/door/quorla.conf:9: artist2: longer than 30 characters",
      "/srv/door/quorla.conf:10: shift_f3: a backslash must start \\r, \\n or \\\\",
      "/srv/door/quorla.conf:11: area: needs a directory",
      "/srv/door/quorla.conf:12: : unknown key",
      "/srv/door/quorla.conf:13: serve_minutes: must be a number of minutes from 1 to 1440",
      "/srv/door/quorla.conf:14: socket_telnet: must be auto, yes or no",
      "/srv/door/quorla.conf:15: lock_wait_seconds: must be a whole number of seconds from 1 to 3600",
      "/srv/door/quorla.conf:16: orders_per_call: must be a whole number from 1 to 100000",
  };
  // Comparing whole vectors also catches a surplus or misplaced error.
  EXPECT_EQ(errors, expected);
}

}  // namespace
