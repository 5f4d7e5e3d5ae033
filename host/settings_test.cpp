/*
 * Tests the reading of settings from lists of "NAME=value" entries, without touching the process's
 * own environment. Valid input goes through a helper that also expects no errors; malformed input
 * is given to ReadSettings directly and its error list compared whole. Whether there is a terminal
 * is passed in, so results do not depend on how the tests are run. The drive cases do look at the
 * real file system and need /tmp to be a directory.
 */
#include "host/settings.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Takes the entries as valid: any error fails the test. EXPECT_EQ does not stop it, so the
// settings are still returned and the caller's checks run as well.
Settings Read(std::vector<std::string> environment, bool terminal = false) {
  std::vector<std::string> errors;
  Settings settings = ReadSettings(environment, terminal, errors);
  EXPECT_EQ(errors, std::vector<std::string>{});
  return settings;
}

TEST(Settings, DefaultsWhenNothingIsSet) {
  // Neither name starts with QUORLA_ or is TERM, so both are passed over and every default stays.
  const Settings settings = Read({"SYSTEM=C:\\SX", "HOME=/root"});
  // Follows from `terminal` being false here; on a terminal the default would be Tty.
  EXPECT_EQ(settings.Local, LocalFrontEnd::None);
  EXPECT_EQ(settings.SysopSocket, "");
  EXPECT_EQ(settings.ClockScale, 1.0);
  EXPECT_EQ(settings.StartSecondsOfDay, -1);
  EXPECT_EQ(settings.HeapKb, 400);
  EXPECT_EQ(settings.Adapter, pc::VideoAdapter::Vga);
  EXPECT_FALSE(settings.ConsoleCopy);
  EXPECT_EQ(settings.OrderHook, "");
  for (const auto& com : settings.Com) EXPECT_FALSE(com);
}

TEST(Settings, ValuesAreRead) {
  // QUORLA_HEAP_KB comes twice, and QUORLA_CLOCK_SCALE a second time with an empty value; neither
  // repeat may disturb the first.
  const Settings settings =
      Read({"QUORLA_SYSOP_SOCKET=/tmp/s", "QUORLA_CLOCK_SCALE=2.5", "QUORLA_CLOCK_START=23:59:58",
            "QUORLA_HEAP_KB=64", "QUORLA_VIDEO=ega-mono", "QUORLA_DRIVE_D=/tmp", "QUORLA_COM2=tcp-listen:h:2323",
            "QUORLA_COM8=stdio", "QUORLA_HEAP_KB=1", "QUORLA_CLOCK_SCALE=", "QUORLA_CONSOLE_COPY=yes",
            "QUORLA_ORDER_HOOK=/srv/bbs/mail-order"});
  EXPECT_TRUE(settings.ConsoleCopy);
  EXPECT_EQ(settings.OrderHook, "/srv/bbs/mail-order");
  EXPECT_EQ(settings.SysopSocket, "/tmp/s");
  EXPECT_EQ(settings.ClockScale, 2.5);
  // 23 * 3600 + 59 * 60 + 58.
  EXPECT_EQ(settings.StartSecondsOfDay, 86398);
  EXPECT_EQ(settings.HeapKb, 64);  // the first of a name counts
  EXPECT_EQ(settings.Adapter, pc::VideoAdapter::EgaMono);
  // Drives count from A as 0, so D is 3.
  EXPECT_EQ(settings.DriveRoot[3], "/tmp");
  // ASSERT, not EXPECT: the lines below dereference both optionals, which must not happen when
  // they are empty.
  ASSERT_TRUE(settings.Com[1] && settings.Com[7]);
  EXPECT_EQ(settings.Com[1]->Kind, LineKind::TcpListen);
  EXPECT_EQ(settings.Com[1]->Port, "2323");
  // The entry gives no base address; 0x2F8 is the customary one of a PC's COM2.
  EXPECT_EQ(settings.Com[1]->Base, 0x2F8);
  EXPECT_EQ(settings.Com[7]->Kind, LineKind::Stdio);
  EXPECT_FALSE(settings.Com[0]);
}

// With QUORLA_LOCAL unset, the screen is Tty on a terminal that no line uses. The stdio,telnet
// case shows that an option after the word still leaves the line on standard input and output. An
// explicit "none" wins even on a free terminal.
TEST(Settings, TheLocalFrontEnd) {
  struct Case {
    std::vector<std::string> Environment;
    bool Terminal;
    LocalFrontEnd Local;
  } cases[] = {
      {{}, true, LocalFrontEnd::Tty},
      {{}, false, LocalFrontEnd::None},
      {{"QUORLA_COM1=stdio"}, true, LocalFrontEnd::None},
      {{"QUORLA_COM3=stdio,telnet"}, true, LocalFrontEnd::None},
      {{"QUORLA_LOCAL=none"}, true, LocalFrontEnd::None},
      {{"QUORLA_LOCAL=tty"}, true, LocalFrontEnd::Tty},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.Environment, c.Terminal).Local, c.Local);
}

// Each case sets one variable and expects exactly one error, with its full text. Several sit just
// past a bound: 0 and 3601 for a range of 1 to 3600, and a socket path of 108 characters (the
// slash and 107 more) where 107 fit. Others lie within the range but are written in a refused
// form, such as 1e3, +64 or a number with a space beside it. "VGA" shows that words are matched by
// case, and QUORLA_DRIVE_1 that a good directory does not excuse a bad name.
TEST(Settings, MalformedValuesAreReportedWithTheirReasons) {
  struct Case {
    std::string Entry;
    bool Terminal;
    std::string Error;
  } cases[] = {
      {"QUORLA_LOCAL=curses", true, "QUORLA_LOCAL=curses: must be tty or none"},
      {"QUORLA_CONSOLE_COPY=on", false, "QUORLA_CONSOLE_COPY=on: must be yes or no"},
      {"QUORLA_LOCAL=tty", false, "QUORLA_LOCAL=tty: standard input and output are not a terminal"},
      {"QUORLA_CLOCK_SCALE=0", false, "QUORLA_CLOCK_SCALE=0: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=-1", false, "QUORLA_CLOCK_SCALE=-1: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=2x", false, "QUORLA_CLOCK_SCALE=2x: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=inf", false, "QUORLA_CLOCK_SCALE=inf: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=1e300", false, "QUORLA_CLOCK_SCALE=1e300: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=1e-300", false, "QUORLA_CLOCK_SCALE=1e-300: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE= 1", false, "QUORLA_CLOCK_SCALE= 1: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=1 ", false, "QUORLA_CLOCK_SCALE=1 : must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=0x10", false, "QUORLA_CLOCK_SCALE=0x10: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=+2", false, "QUORLA_CLOCK_SCALE=+2: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=2.", false, "QUORLA_CLOCK_SCALE=2.: must be a number from 0.001 to 1000000"},
      {"QUORLA_CLOCK_SCALE=1e3", false, "QUORLA_CLOCK_SCALE=1e3: must be a number from 0.001 to 1000000"},
      {"QUORLA_HEAP_KB= 64", false, "QUORLA_HEAP_KB= 64: must be a whole number of kilobytes from 0 to 1048576"},
      {"QUORLA_HEAP_KB=+64", false, "QUORLA_HEAP_KB=+64: must be a whole number of kilobytes from 0 to 1048576"},
      {"QUORLA_COM1=stdiox", false, "QUORLA_COM1=stdiox: unknown line 'stdiox'"},
      {"QUORLA_COM3=tcp-listen:0.0.0.0:99999", false,
       "QUORLA_COM3=tcp-listen:0.0.0.0:99999: the port must be from 1 to 65535 (or a service name)"},
      {"QUORLA_CLOCK_START=24:00:00", false, "QUORLA_CLOCK_START=24:00:00: must be a time of day HH:MM:SS"},
      {"QUORLA_CLOCK_START=1:00:00", false, "QUORLA_CLOCK_START=1:00:00: must be a time of day HH:MM:SS"},
      {"QUORLA_CLOCK_START=12:60:00", false, "QUORLA_CLOCK_START=12:60:00: must be a time of day HH:MM:SS"},
      {"QUORLA_HEAP_KB=-5", false, "QUORLA_HEAP_KB=-5: must be a whole number of kilobytes from 0 to 1048576"},
      {"QUORLA_HEAP_KB=12k", false, "QUORLA_HEAP_KB=12k: must be a whole number of kilobytes from 0 to 1048576"},
      {"QUORLA_HEAP_KB=99999999999999999999", false,
       "QUORLA_HEAP_KB=99999999999999999999: must be a whole number of kilobytes from 0 to 1048576"},
      {"QUORLA_LOCK_WAIT_SECONDS=0", false, "QUORLA_LOCK_WAIT_SECONDS=0: must be a whole number of seconds from 1 to 3600"},
      {"QUORLA_LOCK_WAIT_SECONDS=3601", false,
       "QUORLA_LOCK_WAIT_SECONDS=3601: must be a whole number of seconds from 1 to 3600"},
      {"QUORLA_ORDERS_PER_CALL=1e3", false, "QUORLA_ORDERS_PER_CALL=1e3: must be a whole number from 1 to 100000"},
      {"QUORLA_VIDEO=VGA", false, "QUORLA_VIDEO=VGA: must be vga, mcga, ega, ega-mono, cga or mda"},
      {"QUORLA_DRIVE_1=/tmp", false, "QUORLA_DRIVE_1=/tmp: the name must end in a drive letter A to Z"},
      {"QUORLA_DRIVE_C=/no/such/dir", false, "QUORLA_DRIVE_C=/no/such/dir: not a directory"},
      {"QUORLA_SYSOP_SOCKET=/" + std::string(107, 's'), false,
       "QUORLA_SYSOP_SOCKET=/" + std::string(107, 's') + ": the path is longer than a socket path can be"},
  };
  for (const Case& c : cases) {
    // A new list for each case, as ReadSettings appends to the one it is given.
    std::vector<std::string> errors;
    ReadSettings({c.Entry}, c.Terminal, errors);
    EXPECT_EQ(errors, std::vector<std::string>{c.Error});
  }
}

TEST(Settings, TtyOnTheTerminalOfASerialLineIsAnError) {
  std::vector<std::string> errors;
  // QUORLA_LOCAL stands first in the list, yet the error names QUORLA_COM2: the lines are stored
  // before it whatever the order of the entries. The terminal is true, so the refusal can come
  // only from the serial line.
  ReadSettings({"QUORLA_LOCAL=tty", "QUORLA_COM2=stdio"}, true, errors);
  EXPECT_EQ(errors, std::vector<std::string>{"QUORLA_LOCAL=tty: the terminal is the serial line of QUORLA_COM2"});
}

TEST(Settings, MachineConfigCarriesSettingsCommandLineAndEnvironment) {
  Settings settings = Read({"SYSTEM=/bbs", "QUORLA_HEAP_KB=10", "QUORLA_CLOCK_START=00:01:00",
                            "QUORLA_VIDEO=mda", "QUORLA_DRIVE_C=/tmp"});
  // Arrays, because argv takes pointers to char that is not const, which string literals do not
  // give.
  char program[] = "quorla", node[] = "3";
  char* argv[] = {program, node, nullptr};
  // Copied before the call, which moves the environment out of the settings.
  const std::vector<std::string> environment = settings.Environment;
  const pc::MachineConfig config = MachineConfigFor(settings, 2, argv);
  // argv[0], the program's name, is left out.
  EXPECT_EQ(config.Arguments, std::vector<std::string>{"3"});
  EXPECT_EQ(config.Environment, environment);
  // Entries that are no setting of the door are carried along too, in their old order.
  EXPECT_EQ(config.Environment[0], "SYSTEM=/bbs");
  EXPECT_EQ(config.HeapBytes, 10u * 1024);
  // 00:01:00 is 60 seconds after midnight.
  EXPECT_EQ(config.StartSecondsOfDay, 60);
  EXPECT_EQ(config.Adapter, pc::VideoAdapter::Mda);
  EXPECT_EQ(config.DriveRoot[2], "/tmp");
}

}  // namespace
}  // namespace host
