#include "host/line_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/line_testing.h"

namespace host {
namespace {

using namespace testing;  // the line test helpers (host::testing)

// A pseudo-terminal's slave stands in for the device: termios applies to it
// as to a serial port, though it has no modem-status lines.
struct SerialLine : ::testing::Test {
  int Master = -1;
  int Slave = -1;  // the test's view of the device's settings
  std::string Device;
  void SetUp() override {
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(grantpt(Master), 0);
    ASSERT_EQ(unlockpt(Master), 0);
    Device = ptsname(Master);
    Slave = open(Device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(Slave, 0);
  }
  void TearDown() override {
    close(Slave);
    close(Master);
  }
  termios Mode() {
    termios mode{};
    EXPECT_EQ(tcgetattr(Slave, &mode), 0);
    return mode;
  }
};

TEST_F(SerialLine, RawDeviceWithoutModemStatusCountsAsConnected) {
  termios before = Mode();
  pc::Line line;
  std::string reason;
  ASSERT_TRUE(OpenSerialLine(Device, line, reason)) << reason;
  termios raw = Mode();
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
  EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON | IXOFF));
  EXPECT_FALSE(raw.c_oflag & OPOST);
  EXPECT_TRUE(raw.c_cflag & CLOCAL);
  EXPECT_FALSE(raw.c_cflag & CRTSCTS);
  EXPECT_EQ(line.Ops->ModemInputs(line.State), pc::LineCts | pc::LineDsr | pc::LineDcd);

  WriteBytes(Master, "ab\r");
  EXPECT_EQ(ReadFromLine(line, 3), "ab\r");
  EXPECT_EQ(WriteToLine(line, "cd\n"), 3u);
  EXPECT_EQ(ReadBytes(Master, 3), "cd\n");
  line.Ops->SetModemOutputs(line.State, true, false);  // refused by the device, harmless

  line.Ops->Close(line.State);
  termios after = Mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// A device that goes away (here: the far end of the pseudo-terminal closes,
// and reads see its end) drops every modem input, is no longer watched, and
// takes writes into nothing. A read of no bytes is no end.
TEST_F(SerialLine, DeviceThatGoesAwayDropsEverything) {
  pc::Line line;
  std::string reason;
  ASSERT_TRUE(OpenSerialLine(Device, line, reason)) << reason;
  close(Master);
  Master = -1;
  uint8_t buf[4];
  EXPECT_EQ(line.Ops->Read(line.State, buf, 0), 0u);
  EXPECT_GE(line.Ops->ReadFd(line.State), 0);
  EXPECT_EQ(line.Ops->Read(line.State, buf, sizeof buf), 0u);
  EXPECT_EQ(line.Ops->ModemInputs(line.State), 0);
  EXPECT_LT(line.Ops->ReadFd(line.State), 0);
  EXPECT_EQ(WriteToLine(line, "gone"), 4u);
  line.Ops->Close(line.State);
}

// The UART's bit rate (115200 / divisor) and LCR frame bits.
TEST(SerialFrame, BecomesSpeedWordLengthStopBitsAndParity) {
  const struct {
    int32_t Baud;
    uint8_t Lcr;
    speed_t Speed;
    tcflag_t Flags;  // CSIZE, CSTOPB, PARENB, PARODD, CMSPAR
  } cases[] = {
      {9600, 0x03, B9600, CS8},
      {2400, 0x1A, B2400, CS7 | PARENB},
      {115200, 0x0F, B115200, CS8 | CSTOPB | PARENB | PARODD},
      {300, 0x00, B300, CS5},
      {57600, 0x29, B57600, CS6 | PARENB | PARODD | CMSPAR},  // mark parity
      {38400, 0x3B, B38400, CS8 | PARENB | CMSPAR},           // space parity
      {16457, 0x03, B19200, CS8},                             // divisor 7: the nearest speed
      {0, 0x02, B1200, CS7},                                  // divisor 0: the speed stays
  };
  constexpr tcflag_t FrameFlags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
  for (const auto& c : cases) {
    termios mode{};
    cfsetospeed(&mode, B1200);
    cfsetispeed(&mode, B1200);
    mode.c_cflag |= CS8 | PARENB | CREAD | CLOCAL;
    ApplyFrame(mode, c.Baud, c.Lcr);
    EXPECT_EQ(cfgetospeed(&mode), c.Speed) << c.Baud;
    EXPECT_EQ(cfgetispeed(&mode), c.Speed) << c.Baud;
    EXPECT_EQ(mode.c_cflag & FrameFlags, c.Flags) << c.Baud << " " << int(c.Lcr);
    EXPECT_EQ(mode.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  }
}

// The pseudo-terminal keeps only the speed and the stop bits of a frame.
TEST_F(SerialLine, FrameReachesTheDevice) {
  pc::Line line;
  std::string reason;
  ASSERT_TRUE(OpenSerialLine(Device, line, reason)) << reason;
  line.Ops->SetFrame(line.State, 2400, 0x07);
  termios mode = Mode();
  EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B2400));
  EXPECT_TRUE(mode.c_cflag & CSTOPB);
  line.Ops->Close(line.State);
}

TEST(SerialLineFailure, ReasonNamesTheDevice) {
  pc::Line line;
  std::string reason;
  EXPECT_FALSE(OpenSerialLine("/dev/no-such-tty", line, reason));
  EXPECT_EQ(reason, "cannot open /dev/no-such-tty: No such file or directory");
  EXPECT_FALSE(OpenSerialLine("/dev/null", line, reason));
  EXPECT_EQ(reason, "/dev/null is not a serial device");
}

}  // namespace
}  // namespace host
