#include "launch/caller_line.h"

#include <gtest/gtest.h>

namespace {

using launch::CallerLine;

TEST(CallerLineTest, TheLineFollowsTheDropFileTheOptionsAndTheEnvironment) {
  struct Case {
    const char* What;
    CallerLine Line;
    int Descriptor, ComPort;
    bool Stdio;
    int Socket;
    host::LineCharset Charset;
    std::vector<std::string> Environment;
    bool Local;
    int Port;
    std::string Value;
    int Checked;
  };
  constexpr host::LineCharset No = host::LineCharset::Cp437, Utf8 = host::LineCharset::Utf8;
  const Case cases[] = {
      {"type 2, auto", CallerLine::Socket, 5, 0, false, -1, host::LineCharset::Auto, {}, false, 1,
       "fd:5,telnet,utf8=auto", 5},
      {"type 2", CallerLine::Socket, 5, 0, false, -1, No, {}, false, 1, "fd:5,telnet", 5},
      {"type 2, utf8", CallerLine::Socket, 5, 0, false, -1, Utf8, {}, false, 1, "fd:5,telnet,utf8", 5},
      {"type 1", CallerLine::Descriptor, 6, 0, false, -1, No, {}, false, 1, "fd:6", 6},
      {"type 0", CallerLine::Local, 0, 0, false, -1, No, {}, true, 1, "", -1},
      {"local with a bound line", CallerLine::Local, 0, 0, false, -1, No, {"QUORLA_COM1=stdio"}, true, 1, "", -1},
      {"--socket over line 2", CallerLine::Socket, 5, 0, false, 9, No, {}, false, 1, "fd:9,telnet", 9},
      {"--socket for type 1", CallerLine::Descriptor, 5, 0, false, 9, No, {}, false, 1, "fd:9", 9},
      {"--socket for COM2", CallerLine::ComPort, -1, 2, false, 4, No, {}, false, 2, "fd:4,telnet", 4},
      {"--stdio", CallerLine::ComPort, -1, 3, true, -1, Utf8, {}, false, 3, "stdio,utf8", -1},
      {"--stdio for a local file", CallerLine::Local, -1, 0, true, -1, No, {}, false, 1, "stdio", -1},
      {"environment binds COM2", CallerLine::ComPort, -1, 2, false, -1, No, {"QUORLA_COM2=serial:/dev/ttyS1"},
       false, 2, "", -1},
      {"environment over line 2", CallerLine::Socket, 5, 0, false, -1, No, {"QUORLA_COM1=tcp-connect:h:23"},
       false, 1, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    launch::DropFile file;
    file.Line = c.Line;
    file.Descriptor = c.Descriptor;
    file.ComPort = c.ComPort;
    launch::LaunchOptions options;
    options.Stdio = c.Stdio;
    options.Socket = c.Socket;
    launch::CallerLineBinding binding;
    std::string error;
    ASSERT_TRUE(launch::BindCallerLine(file, options, c.Charset, c.Environment, binding, error)) << error;
    EXPECT_EQ(binding.LocalLogin, c.Local);
    EXPECT_EQ(binding.ComPort, c.Port);
    EXPECT_EQ(binding.ComValue, c.Value);
    EXPECT_EQ(binding.Descriptor, c.Checked);
    EXPECT_EQ(binding.NoLocalScreen, c.Stdio);
  }
}

TEST(CallerLineTest, ARemoteCallerWithNoLineIsAnError) {
  launch::DropFile file;
  file.Line = CallerLine::ComPort;
  file.ComPort = 4;
  launch::CallerLineBinding binding;
  std::string error;
  EXPECT_FALSE(launch::BindCallerLine(file, {}, host::LineCharset::Cp437, {"QUORLA_COM4="}, binding, error));
  EXPECT_EQ(error, "the caller is remote on COM4 but no line is given: use --stdio, --socket N or QUORLA_COM4");
  file.Line = CallerLine::Socket;
  file.Descriptor = -1;
  EXPECT_FALSE(launch::BindCallerLine(file, {}, host::LineCharset::Cp437, {}, binding, error));
  EXPECT_EQ(error, "DOOR32.SYS line 2 gives no descriptor for the caller's line");
}

}  // namespace
