#include "host/com_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>

#include "host/line_tcp.h"
#include "host/line_testing.h"
#include "host/settings.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/testing/test_machine.h"

namespace host {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

constexpr uint16_t Rbr = 0, Lsr = 5, Msr = 6;

// The door's side of each line is a UART; the test holds the caller's end.
struct ComLines : ::testing::Test {
  Settings Config;
  // Binds COM port `com` to the line `text` as the settings would.
  void Bind(int com, const std::string& text) {
    LineValue value;
    std::string reason;
    ASSERT_TRUE(ParseLineValue(text, com, value, reason)) << reason;
    Config.Com[com] = value;
  }
  void SetUp() override { pc::testing::BootTestMachine(); }
  void TearDown() override { CloseComLines(); }
  // A connected socket pair: the door's end as "fd:N", the caller's answered.
  int Caller(int com, const std::string& options = "") {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Bind(com, "fd:" + std::to_string(fds[0]) + options);
    return fds[1];
  }
  // Opens the lines; answers the texts of the log lines it wrote, each log
  // line checked for its time and node.
  std::string Open() {
    ::testing::internal::CaptureStderr();
    OpenComLines(Config);
    const std::string log = ::testing::internal::GetCapturedStderr();
    static const std::regex logLine("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d node - (.*)");
    std::string texts;
    std::istringstream lines(log);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(std::regex_match(line, match, logLine)) << line;
      texts += match[1].str() + "\n";
    }
    return texts;
  }
};

bool UartAt(uint16_t base) { return pc::In(base + Lsr) != 0xFF; }

// Reads the next received byte through the UART (-1 when none comes); the
// host is polled between the reads, as the passing of time would.
int Receive(uint16_t base) {
  for (int i = 0; i < 1000; ++i) {
    pc::TakeHostEvents();
    if (pc::In(base + Lsr) & 0x01) return pc::In(base + Rbr);
  }
  return -1;
}

TEST_F(ComLines, EachValuePutsAUartOnItsLine) {
  std::string reason;
  int listener = ListenTcp("127.0.0.1", "0", reason);
  ASSERT_GE(listener, 0) << reason;
  Bind(1, "tcp-connect:127.0.0.1:" + std::to_string(BoundPort(listener)));
  int com1 = Caller(0);
  int com4 = Caller(3, ",base=0x5000,irq=5,uart=8250b");
  EXPECT_EQ(Open(), "");
  int com2 = AcceptCaller(listener);
  ASSERT_GE(com2, 0);

  const struct {
    int Peer;
    uint16_t Base;
  } lines[] = {{com1, 0x3F8}, {com2, 0x2F8}, {com4, 0x5000}};
  for (const auto& l : lines) {
    ASSERT_TRUE(UartAt(l.Base)) << l.Base;
    WriteBytes(l.Peer, "k");
    EXPECT_EQ(Receive(l.Base), 'k') << l.Base;
    pc::Out(l.Base + Rbr, 'd');
    pc::TakeHostEvents();  // the UART writes to its line at host polls
    EXPECT_EQ(ReadBytes(l.Peer, 1), "d") << l.Base;
  }
  EXPECT_FALSE(UartAt(0x2E8));  // COM4 moved away
  EXPECT_FALSE(UartAt(0x3E8));  // COM3 not set

  CloseComLines();
  for (const auto& l : lines) {
    EXPECT_FALSE(UartAt(l.Base));
    EXPECT_EQ(ReadBytes(l.Peer, 1), "");  // the door's end is closed
    close(l.Peer);
  }
}

TEST_F(ComLines, LinesThatCannotBeSetUpAreReportedAndLeaveNoUart) {
  std::string reason;
  int gone = ListenTcp("127.0.0.1", "0", reason);
  std::string port = std::to_string(BoundPort(gone));
  close(gone);
  Bind(1, "tcp-connect:127.0.0.1:" + port);
  Bind(2, "fd:999");
  Bind(3, "serial:/dev/no-such-tty");
  int com6 = Caller(5);
  int com7 = Caller(6, ",base=0x422C");
  EXPECT_EQ(Open(),
            "quorla: QUORLA_COM2: cannot connect to 127.0.0.1:" +
                port +
                ": Connection refused\n"
                "quorla: QUORLA_COM3: descriptor 999 is not open\n"
                "quorla: QUORLA_COM4: cannot open /dev/no-such-tty: No such file or directory\n"
                "quorla: QUORLA_COM7: its ports overlap those of COM6\n");
  for (uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x422C}) EXPECT_FALSE(UartAt(base)) << base;
  EXPECT_TRUE(UartAt(0x4228));
  close(com6);
  close(com7);
}

// SIGHUP is a hang-up of the caller: DCD drops with its delta in MSR, and
// the process lives on to end in order.
TEST_F(ComLines, SighupDropsTheCarrier) {
  int peer = Caller(0);
  Open();
  EXPECT_EQ(pc::In(0x3F8 + Msr) & 0xF0, 0xB0);  // DCD, DSR, CTS
  ASSERT_EQ(raise(SIGHUP), 0);
  pc::TakeHostEvents();
  EXPECT_EQ(pc::In(0x3F8 + Msr), 0x38);  // DCD gone (with its delta); DSR and CTS stay
  CloseComLines();
  struct sigaction now;
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  close(peer);
}

// Once the caller has gone, its descriptor (readable for ever at end of
// file) is no longer watched: the idle machine sleeps to each next tick
// instead of spinning. Time only moves on the fake clock when it does.
TEST_F(ComLines, AHungUpLineLetsTheMachineSleep) {
  int peer = Caller(0);
  Open();
  close(peer);
  const int64_t start = pc::testing::FakeNowMicros();
  for (int i = 0; i < 100000 && pc::testing::FakeNowMicros() - start < 1000000; ++i) pc::Service();
  EXPECT_EQ(pc::In(0x3F8 + Msr) & 0x80, 0);
  EXPECT_GE(pc::testing::FakeNowMicros() - start, 1000000);
}

// With both filters, telnet is outermost on the wire: the negotiation is
// plain telnet, and the data inside it UTF-8.
TEST_F(ComLines, TelnetWrapsUtf8OnTheWire) {
  int peer = Caller(0, ",utf8,telnet");
  Open();
  WriteBytes(peer,
             "\xFF\xFD\x01"
             "\xE2\x96\x91");  // IAC DO ECHO, then a light shade
  EXPECT_EQ(Receive(0x3F8), 0xB0);
  EXPECT_EQ(ReadBytes(peer, 3), "\xFF\xFB\x01");  // IAC WILL ECHO
  pc::Out(0x3F8 + Rbr, 0xFF);
  pc::TakeHostEvents();  // the UART writes to its line at host polls
  EXPECT_EQ(ReadBytes(peer, 2), "\xC2\xA0");
  close(peer);
}

// utf8=auto on a socket: the probe alone goes out (a handed-over socket
// speaks telnet, but its options are the BBS's: no DO TTYPE, no WILL
// CHARSET), and a silent terminal's key typed during the probe is the
// door's first, before what it types later, and in the caller's set.
TEST_F(ComLines, TheProbeOnAHandedOverSocketAsksNoTelnetAndKeepsTheTypeAhead) {
  for (const char* options : {",utf8=auto", ",telnet,utf8=auto"}) {
    SCOPED_TRACE(options);
    pc::testing::BootTestMachine();
    int peer = Caller(0, options);
    WriteBytes(peer, "c");
    EXPECT_EQ(Open(), "caller's terminal: code page 437 (no cursor position within a second and no terminal type)\n");
    const std::string probe = "\x1b[6n\xC3\xA9\x1b[6n\b\b  \b\b";
    EXPECT_EQ(ReadBytes(peer, probe.size()), probe);
    WriteBytes(peer, "d");
    EXPECT_EQ(Receive(0x3F8), 'c');
    EXPECT_EQ(Receive(0x3F8), 'd');
    CloseComLines();
    close(peer);
  }
}

}  // namespace
}  // namespace host
