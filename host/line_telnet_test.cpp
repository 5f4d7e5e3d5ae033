#include "host/line_telnet.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/line_fd.h"
#include "host/line_testing.h"
#include "pc/testing/test_machine.h"

namespace host {
namespace {

using namespace testing;  // the line test helpers (host::testing)

// The caller's telnet client, played over a raw socket.
struct TelnetLine : ::testing::Test {
  int Client = -1;
  DeviceEnd Door;
  void Open(bool offer) {
    pc::testing::BootTestMachine();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Client = fds[1];
    pc::Line line = OpenFdLine(fds[0], fds[0], true);
    line.Filters.push_back(TelnetFilter(offer));
    OpenDeviceEnd(Door, std::move(line));
  }
  void TearDown() override {
    if (Door.Line) pc::CloseLine(Door.Line);
    close(Client);
  }
  bool ClientHasBytes() {
    pollfd p = {Client, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
};

// IAC WILL/WONT/DO/DONT option.
std::string Iac(uint8_t verb, uint8_t option) {
  return std::string{'\xFF', static_cast<char>(verb), static_cast<char>(option)};
}
constexpr uint8_t Will = 251, Do = 253, Dont = 254;
constexpr uint8_t Binary = 0, Echo = 1, Sga = 3, Naws = 31;

// A listener offers to echo and to suppress go-ahead, and binary both ways;
// the client's answers and its own requests never reach the door as data,
// and requests the door does not take part in are refused.
TEST_F(TelnetLine, NegotiationStaysOffTheData) {
  Open(true);
  EXPECT_EQ(ReadBytes(Client, 12),
            Iac(Will, Echo) + Iac(Will, Sga) + Iac(Will, Binary) + Iac(Do, Binary));
  WriteBytes(Client, "a" + Iac(Do, Echo) + Iac(Do, Sga) + "b" + Iac(Do, Binary) +
                         Iac(Will, Binary) + Iac(Will, Naws) +
                         "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0" + Iac(Will, Echo) + "c");
  EXPECT_EQ(ReceiveAtDevice(Door, 3), "abc");
  EXPECT_EQ(ReadBytes(Client, 6), Iac(Dont, Naws) + Iac(Dont, Echo));
  EXPECT_FALSE(ClientHasBytes());
}

TEST_F(TelnetLine, OnlyAListenerOffers) {
  Open(false);
  EXPECT_FALSE(ClientHasBytes());
  WriteBytes(Client, Iac(Do, Sga) + "x");
  EXPECT_EQ(ReceiveAtDevice(Door, 1), "x");
  EXPECT_EQ(ReadBytes(Client, 3), Iac(Will, Sga));
}

// Enter comes as CR NUL or CR LF outside binary mode and as CR alone in it;
// the door gets one CR each time, also when the pair is split between reads.
TEST_F(TelnetLine, EnterArrivesAsOneCr) {
  Open(false);
  const struct {
    std::string Sent;
    std::string Delivered;
  } cases[] = {
      {std::string("y\r\0n", 4), "y\rn"},
      {"y\r\nn", "y\rn"},
      {"y\rn", "y\rn"},
      {std::string("\r\r\0\n", 4), "\r\r\n"},
      {"\r\n\n", "\r\n"},
      {std::string("a\0\0\0b", 5), "ab"},  // a bare NUL is no key
      {"a\xFF\xFF"
       "b",
       "a\xFF"
       "b"},
  };
  for (const auto& c : cases) {
    WriteBytes(Client, c.Sent);
    EXPECT_EQ(ReceiveAtDevice(Door, c.Delivered.size()), c.Delivered) << c.Sent;
  }
  WriteBytes(Client, "z\r");
  EXPECT_EQ(ReceiveOnce(Door), "z\r");
  WriteBytes(Client, std::string("\0!", 2));
  EXPECT_EQ(ReceiveOnce(Door), "!");
  WriteBytes(Client, "\xFF");
  EXPECT_EQ(ReceiveOnce(Door), "");
  WriteBytes(Client, "\xFF");
  EXPECT_EQ(ReceiveOnce(Door), "\xFF");
}

TEST_F(TelnetLine, DataFfGoesOutDoubledAndBreakAsIacBreak) {
  Open(false);
  EXPECT_EQ(SendFromDevice(Door,
                        "a\xFF"
                        "b\r\n"),
            5u);
  EXPECT_EQ(ReadBytes(Client, 6),
            "a\xFF\xFF"
            "b\r\n");
  pc::LineSendBreak(Door.Line);
  EXPECT_EQ(ReadBytes(Client, 2), "\xFF\xF3");
}

}  // namespace
}  // namespace host
