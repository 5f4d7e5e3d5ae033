#include "host/line_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/line_testing.h"

namespace host {
namespace {

using namespace testing;  // the line test helpers (host::testing)

constexpr uint8_t Caller = pc::LineCts | pc::LineDsr | pc::LineDcd;

struct SocketLine {
  int Peer;
  pc::Line Line;
};

SocketLine OpenSocketLine() {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  return {fds[1], OpenFdLine(fds[0], fds[0], true)};
}

uint8_t Inputs(pc::Line line) { return line.Ops->ModemInputs(line.State); }

TEST(FdLine, CarriesBytesBothWaysWhileTheCallerIsThere) {
  SocketLine s = OpenSocketLine();
  EXPECT_EQ(Inputs(s.Line), Caller);
  uint8_t none[4];
  EXPECT_EQ(s.Line.Ops->Read(s.Line.State, none, sizeof none), 0u);  // nothing there yet
  EXPECT_EQ(s.Line.Ops->Read(s.Line.State, none, 0), 0u);
  EXPECT_EQ(Inputs(s.Line), Caller);

  WriteBytes(s.Peer, std::string("hello\r\xFF\0", 8));
  EXPECT_EQ(ReadFromLine(s.Line, 8), std::string("hello\r\xFF\0", 8));
  EXPECT_EQ(WriteToLine(s.Line, "\x1b[2Jmenu"), 8u);
  EXPECT_EQ(ReadBytes(s.Peer, 8), "\x1b[2Jmenu");
  s.Line.Ops->Close(s.Line.State);
  close(s.Peer);
}

// A caller gone by end of file or by a reset, noticed on a read or a write:
// DCD drops for good, DSR and CTS stay, and writes go nowhere without
// SIGPIPE (the test would die of it).
TEST(FdLine, HangUpDropsCarrier) {
  enum class Gone { EndOfFile, ResetOnWrite };
  for (Gone how : {Gone::EndOfFile, Gone::ResetOnWrite}) {
    SocketLine s = OpenSocketLine();
    WriteBytes(s.Peer, "bye");
    close(s.Peer);
    if (how == Gone::EndOfFile) {
      EXPECT_EQ(ReadFromLine(s.Line, 10), "bye");
    } else {
      for (int i = 0; i < 3 && (Inputs(s.Line) & pc::LineDcd); ++i) WriteToLine(s.Line, "x");
    }
    EXPECT_EQ(Inputs(s.Line), pc::LineCts | pc::LineDsr);
    EXPECT_LT(s.Line.Ops->ReadFd(s.Line.State), 0);  // readable for ever: watched no more
    EXPECT_EQ(WriteToLine(s.Line, "lost"), 4u);
    uint8_t buf[4];
    EXPECT_EQ(s.Line.Ops->Read(s.Line.State, buf, sizeof buf), 0u);
    EXPECT_EQ(Inputs(s.Line), pc::LineCts | pc::LineDsr);
    s.Line.Ops->Close(s.Line.State);
  }
}

TEST(FdLine, PeerThatStopsReadingMakesWritesAcceptNothing) {
  SocketLine s = OpenSocketLine();
  const std::string block(4096, 'x');
  int writes = 0;
  while (WriteToLine(s.Line, block) > 0) ASSERT_LT(++writes, 10000) << "the socket never fills";
  EXPECT_EQ(WriteToLine(s.Line, block), 0u);
  EXPECT_EQ(Inputs(s.Line), Caller);
  // Once the peer reads again, the line takes bytes again.
  ReadBytes(s.Peer, 65536);
  EXPECT_GT(WriteToLine(s.Line, block), 0u);
  s.Line.Ops->Close(s.Line.State);
  close(s.Peer);
}

// Close restores the descriptor's flags and closes it only when owned.
TEST(FdLine, CloseRestoresFlagsAndClosesOwnedDescriptors) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  pc::Line borrowed = OpenFdLine(fds[0], fds[0], false);
  EXPECT_TRUE(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
  borrowed.Ops->Close(borrowed.State);
  EXPECT_FALSE(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
  pc::Line owned = OpenFdLine(fds[0], fds[0], true);
  owned.Ops->Close(owned.State);
  EXPECT_EQ(fcntl(fds[0], F_GETFL), -1);
  close(fds[1]);
}

// A terminal handed over as fd:N goes raw for the run: no echo, no line
// editing, no CR translation either way, no signal keys; Close restores it.
TEST(FdLine, TerminalIsRawForTheRunAndRestoredAfter) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);

  pc::Line line = OpenFdLine(dup(slave), dup(slave), true);
  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON));
  EXPECT_FALSE(raw.c_oflag & OPOST);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // The terminal's keys arrive as typed, Ctrl-C included, and nothing echoes.
  WriteBytes(master, "a\r\x03");
  EXPECT_EQ(ReadFromLine(line, 3), "a\r\x03");
  EXPECT_EQ(WriteToLine(line, "x\n"), 2u);
  EXPECT_EQ(ReadBytes(master, 2), "x\n");

  line.Ops->Close(line.State);
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace host
