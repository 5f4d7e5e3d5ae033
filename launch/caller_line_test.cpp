/*
 * Runs BindCallerLine over a table of drop files, options, settings and environments, then over
 * callers it must refuse, then over lines it must not probe for UTF-8. Results are compared as the
 * text FormatLineValue makes of the chosen line, beside the binding's other fields. The handles
 * are real sockets and pseudo-terminals, because the binding asks the system what a descriptor is.
 * Standard input is part of the input too: the tests replace it with dup2 and do not put it back,
 * so a case that depends on it must set it first.
 */
#include "launch/caller_line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using launch::CallerLine;
using launch::SocketTelnet;

// What a drop file's handle is in a case: each is made for real, since the
// door looks at the descriptor itself.
enum class Handle { Minus1, Socket, Terminal, Closed };

// Owns one descriptor of each kind a case can name, and closes them at the end. Keep the object
// alive for as long as a binding is made from its numbers.
struct Descriptors {
  int Socket[2] = {-1, -1};
  int Master = -1, Terminal = -1, Closed = -1;
  Descriptors() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Socket), 0);
    EXPECT_EQ(openpty(&Master, &Terminal, nullptr, nullptr, nullptr), 0);
    // A number that was open a moment ago and now names nothing, which is what a handle looks like
    // once the caller has gone. The system hands out the lowest free number, so the next
    // descriptor opened may take this one.
    Closed = dup(Terminal);
    close(Closed);
  }
  // Closed is left out, as its number may belong to something else by now. A copy that dup2 put on
  // standard input is not closed here and outlives the object.
  ~Descriptors() {
    for (int fd : {Socket[0], Socket[1], Master, Terminal}) close(fd);
  }
  // Closed and Minus1 are different inputs: the first gives a number of 0 or more that fails when
  // it is looked at, the second says that there is no handle.
  int Of(Handle handle) const {
    switch (handle) {
      case Handle::Minus1: return -1;
      case Handle::Socket: return Socket[1];
      case Handle::Terminal: return Terminal;
      case Handle::Closed: return Closed;
    }
    return -1;
  }
};

// "fd:N" in an expected value is the case's handle.
std::string WithHandle(std::string value, int fd) {
  // The 3 steps over "fd:" so that only the N is replaced: with descriptor 7, "fd:N,telnet"
  // becomes "fd:7,telnet". A fixed value such as "fd:9" has no N and stays as it is.
  if (const size_t at = value.find("fd:N"); at != std::string::npos) value.replace(at + 3, 1, std::to_string(fd));
  return value;
}

TEST(CallerLineTest, TheLineFollowsTheDropFileItsHandleTheOptionsAndTheEnvironment) {
  // Line to Environment are what goes in, Local to NoScreen what must come out. Rows are filled by
  // position, so a new field changes every row.
  struct Case {
    const char* What;
    CallerLine Line;
    Handle Given;
    int ComPort;
    bool Stdio;
    // The --socket option, -1 when it is not given. The numbers 9 and 4 in the rows need not be
    // open, since the binding only passes them on.
    int Socket;
    host::LineCharset Charset;
    SocketTelnet Telnet;
    std::vector<std::string> Environment;
    bool Local;
    int Port;
    // Empty when the binding must hold no line, which is so for a local login and for an
    // environment value that does not parse.
    std::string Value;
    bool Checked;  // the handle is the descriptor launch checks
    bool NoScreen;
  };
  // Only the telnet setting gets the short name Auto. The charset has an Auto of its own, which
  // the rows spell out in full.
  const SocketTelnet Auto = SocketTelnet::Auto;
  constexpr host::LineCharset No = host::LineCharset::Cp437, Utf8 = host::LineCharset::Utf8;
  const Case cases[] = {
      {"type 2, utf8 auto: a handed-over socket is not probed", CallerLine::Socket, Handle::Socket, 0, false, -1,
       host::LineCharset::Auto, Auto, {}, false, 1, "fd:N,telnet", true, false},
      {"type 2", CallerLine::Socket, Handle::Socket, 0, false, -1, No, Auto, {}, false, 1, "fd:N,telnet", true, false},
      {"type 2, utf8", CallerLine::Socket, Handle::Socket, 0, false, -1, Utf8, Auto, {}, false, 1, "fd:N,telnet,utf8",
       true, false},
      {"type 2 under Synchronet", CallerLine::Socket, Handle::Socket, 0, false, -1, No, Auto, {"SBBSNODE=/sbbs/node1/"},
       false, 1, "fd:N", true, false},
      {"type 2, socket_telnet = no", CallerLine::Socket, Handle::Socket, 0, false, -1, No, SocketTelnet::No, {},
       false, 1, "fd:N", true, false},
      {"type 2, socket_telnet = yes under Synchronet", CallerLine::Socket, Handle::Socket, 0, false, -1, No,
       SocketTelnet::Yes, {"SBBSNODE=1"}, false, 1, "fd:N,telnet", true, false},
      {"type 2, handle -1: standard input", CallerLine::Socket, Handle::Minus1, 0, false, -1, No, Auto, {}, false, 1,
       "stdio", false, true},
      {"type 2, a terminal's handle", CallerLine::Socket, Handle::Terminal, 0, false, -1, Utf8, Auto, {}, false, 1,
       "stdio,utf8", false, true},
      {"type 2, handle -1, utf8 auto: the terminal is probed", CallerLine::Socket, Handle::Minus1, 0, false, -1,
       host::LineCharset::Auto, Auto, {}, false, 1, "stdio,utf8=auto", false, true},
      {"type 2, a closed handle: the caller has gone", CallerLine::Socket, Handle::Closed, 0, false, -1, No, Auto,
       {}, false, 1, "fd:N,telnet", true, false},
      {"type 0, a closed handle", CallerLine::Local, Handle::Closed, 0, false, -1, No, Auto, {}, true, 1, "", false,
       false},
      {"type 1", CallerLine::Descriptor, Handle::Terminal, 0, false, -1, No, Auto, {}, false, 1, "fd:N", true, false},
      {"type 0", CallerLine::Local, Handle::Terminal, 0, false, -1, No, Auto, {}, true, 1, "", false, false},
      {"type 0, handle -1", CallerLine::Local, Handle::Minus1, 0, false, -1, No, Auto, {}, true, 1, "", false, false},
      {"type 0 with a live socket, on a terminal: the terminal", CallerLine::Local, Handle::Socket, 0, false, -1,
       host::LineCharset::Auto, Auto, {}, false, 1, "stdio,utf8=auto", false, true},
      {"local with a bound line", CallerLine::Local, Handle::Minus1, 0, false, -1, No, Auto, {"QUORLA_COM1=stdio"},
       true, 1, "", false, false},
      {"--socket over line 2", CallerLine::Socket, Handle::Minus1, 0, false, 9, No, Auto, {}, false, 1, "fd:9,telnet",
       false, false},
      {"--socket under Synchronet", CallerLine::Socket, Handle::Minus1, 0, false, 9, No, Auto, {"SBBSNODE=1"}, false,
       1, "fd:9", false, false},
      {"--socket for type 1", CallerLine::Descriptor, Handle::Minus1, 0, false, 9, No, Auto, {}, false, 1, "fd:9",
       false, false},
      {"--socket for COM2", CallerLine::ComPort, Handle::Minus1, 2, false, 4, No, Auto, {}, false, 2, "fd:4,telnet",
       false, false},
      {"--stdio", CallerLine::ComPort, Handle::Minus1, 3, true, -1, Utf8, Auto, {}, false, 3, "stdio,utf8", false, true},
      {"--stdio for a local file", CallerLine::Local, Handle::Minus1, 0, true, -1, No, Auto, {}, false, 1, "stdio",
       false, true},
      {"--connect", CallerLine::Socket, Handle::Minus1, 0, false, -1, Utf8, Auto, {}, false, 1,
       "tcp-connect:127.0.0.1:5000,utf8", false, true},
      {"--connect, utf8 auto: a relayed line is not probed", CallerLine::Socket, Handle::Minus1, 0, false, -1,
       host::LineCharset::Auto, Auto, {}, false, 1, "tcp-connect:127.0.0.1:5000", false, true},
      {"environment binds COM2", CallerLine::ComPort, Handle::Minus1, 2, false, -1, No, Auto,
       {"QUORLA_COM2=serial:/dev/ttyS1"}, false, 2, "serial:/dev/ttyS1", false, false},
      {"environment over line 2", CallerLine::Socket, Handle::Socket, 0, false, -1, No, Auto,
       {"QUORLA_COM1=tcp-connect:h:23"}, false, 1, "tcp-connect:h:23", false, false},
      {"environment with utf8 auto over the settings' no", CallerLine::Socket, Handle::Socket, 0, false, -1, No, Auto,
       {"QUORLA_COM1=fd:5,rlogin,utf8=auto"}, false, 1, "fd:5,rlogin,utf8=auto", false, false},
      {"environment that does not parse", CallerLine::Socket, Handle::Socket, 0, false, -1, No, Auto,
       {"QUORLA_COM1=modem"}, false, 1, "", false, false},
  };
  // Made once for all rows, so a handle has the same number in each of them.
  Descriptors fds;
  // Rows that expect "stdio" from a type-2 or type-0 file need a terminal here. With neither a
  // terminal nor a socket on standard input, a type-2 handle of -1 would be refused.
  ASSERT_EQ(dup2(fds.Terminal, STDIN_FILENO), STDIN_FILENO);  // as a BBS's pseudo-terminal
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    launch::DropFile file;
    file.Line = c.Line;
    file.Descriptor = fds.Of(c.Given);
    file.ComPort = c.ComPort;
    launch::LaunchOptions options;
    options.Stdio = c.Stdio;
    options.Socket = c.Socket;
    // The row's name decides this: only a row whose What begins with "--connect" gets an address.
    // Elsewhere What is just a label, so take care when renaming these rows.
    if (std::string_view(c.What).starts_with("--connect")) options.Connect = "127.0.0.1:5000";
    launch::SysopSettings settings;
    settings.Utf8 = c.Charset;
    settings.InheritedSocketTelnet = c.Telnet;
    launch::CallerLineBinding binding;
    std::string error;
    // Binding succeeds in every row, even where the environment's value does not parse. A failure
    // here ends the whole test, and the rows after it do not run.
    ASSERT_TRUE(launch::BindCallerLine(file, options, settings, c.Environment, binding, error)) << error;
    EXPECT_EQ(binding.LocalLogin, c.Local);
    // A file that names no port (0) leaves the binding at port 1, while COM2 and COM3 come through
    // as 2 and 3.
    EXPECT_EQ(binding.ComPort, c.Port);
    // FormatLineValue counts ports from 0, so COM2 is passed as 1.
    EXPECT_EQ(binding.Line ? host::FormatLineValue(*binding.Line, binding.ComPort - 1) : "",
              WithHandle(c.Value, file.Descriptor));
    // Worked out from the row: SBBSNODE alone does not count, while "QUORLA_COM1=modem" does
    // although it gives no line. Only the first entry is looked at, so a QUORLA entry has to come
    // first in its row.
    EXPECT_EQ(binding.LineFromEnvironment, !c.Local && !c.Environment.empty() && c.Environment[0].starts_with("QUORLA"));
    // utf8 = auto the binding did not take says so in the log.
    EXPECT_EQ(!binding.CharsetNote.empty(), c.Charset == host::LineCharset::Auto && !binding.LineFromEnvironment &&
                                                c.Value.find("utf8=auto") == std::string::npos);
    EXPECT_EQ(binding.Descriptor, c.Checked ? file.Descriptor : c.Socket);
    EXPECT_EQ(binding.NoLocalScreen, c.NoScreen);
  }
}

TEST(CallerLineTest, ARemoteCallerWithNoLineIsAnError) {
  launch::SysopSettings settings;
  settings.Utf8 = host::LineCharset::Cp437;
  launch::DropFile file;
  file.Line = CallerLine::ComPort;
  file.ComPort = 4;
  launch::CallerLineBinding binding;
  std::string error;
  // The variable is set but empty, and that counts as no line at all.
  EXPECT_FALSE(launch::BindCallerLine(file, {}, settings, {"QUORLA_COM4="}, binding, error));
  EXPECT_EQ(error,
            "the caller is remote on COM4 but no line is given: use --stdio, --socket N, --connect HOST:PORT or QUORLA_COM4");
  // The same DropFile is used again and still says COM4, but for a type-1 line the missing
  // descriptor is what the reason names.
  file.Line = CallerLine::Descriptor;
  file.Descriptor = -1;
  EXPECT_FALSE(launch::BindCallerLine(file, {}, settings, {}, binding, error));
  EXPECT_EQ(error, "DOOR32.SYS line 2 gives no descriptor for the caller's line");
  // A type-2 handle that is no socket, with standard input on no terminal
  // either (a BBS that put the door's standard input on /dev/null).
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(null, STDIN_FILENO), STDIN_FILENO);
  close(null);
  // The handle is still the -1 set for the type-1 case, hence the "(-1)" in the reason.
  file.Line = CallerLine::Socket;
  EXPECT_FALSE(launch::BindCallerLine(file, {}, settings, {}, binding, error));
  EXPECT_EQ(error, "DOOR32.SYS line 2 (-1) is no socket, and standard input is no terminal or socket for the caller's line");
}

// Standard input on no terminal: a type-0 live socket is the caller's line,
// and a socket on standard input is not probed. A caller whose drop file
// says no ANSI is never probed.
TEST(CallerLineTest, WithoutATerminalOrAnsiTheLineIsTheBbssAndIsNotProbed) {
  Descriptors fds;
  launch::SysopSettings settings;
  settings.Utf8 = host::LineCharset::Auto;
  launch::DropFile file;
  launch::CallerLineBinding binding;
  std::string error;
  file.Line = CallerLine::Socket;
  // A terminal is no socket, so the type-2 line falls back to standard input and output.
  file.Descriptor = fds.Terminal;
  file.Ansi = false;
  ASSERT_EQ(dup2(fds.Terminal, STDIN_FILENO), STDIN_FILENO);
  ASSERT_TRUE(launch::BindCallerLine(file, {}, settings, {}, binding, error)) << error;
  EXPECT_EQ(host::FormatLineValue(*binding.Line, 0), "stdio");
  EXPECT_EQ(binding.CharsetNote,
            "utf8 = auto: the drop file says the caller's terminal takes no ANSI, so it is not probed: code page 437");

  // ANSI is allowed again, so that only the socket on standard input can be the reason for not
  // probing.
  file.Ansi = true;
  ASSERT_EQ(dup2(fds.Socket[0], STDIN_FILENO), STDIN_FILENO);
  ASSERT_TRUE(launch::BindCallerLine(file, {}, settings, {}, binding, error)) << error;
  EXPECT_EQ(host::FormatLineValue(*binding.Line, 0), "stdio");
  EXPECT_EQ(binding.CharsetNote, "utf8 = auto: the BBS settled the caller's line (a socket it handed over or relays), "
                                 "so it is not probed: code page 437");

  // Standard input is still the socket from the case before. With no terminal there, the type-0
  // file's live socket becomes the line, with telnet because SBBSNODE is not set.
  file.Line = CallerLine::Local;
  file.Descriptor = fds.Socket[1];
  ASSERT_TRUE(launch::BindCallerLine(file, {}, settings, {}, binding, error)) << error;
  EXPECT_EQ(host::FormatLineValue(*binding.Line, 0), "fd:" + std::to_string(fds.Socket[1]) + ",telnet");
  EXPECT_EQ(binding.Descriptor, fds.Socket[1]);
  // The binding is the one used for the earlier cases, so this also fails if a true from one of
  // them were left in it.
  EXPECT_FALSE(binding.NoLocalScreen);
}

}  // namespace
