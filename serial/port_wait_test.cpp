// The bounded output drain, the abort test and the DTR and RTS switches.
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "serial/port_wait.h"
#include "serial/serial_test_machine.h"
#include "serial/uart_isr.h"

namespace {

using namespace serial_testing;

// Ticks from one reading of the counter to another, across midnight too.
uint32_t TicksBetween(uint32_t from, uint32_t to) { return (to + TicksPerDay - from) % TicksPerDay; }

class PortWaitTest : public SerialTest {
 protected:
  // A port whose far end has stopped reading, with bytes left in its ring.
  PortRef StuckPort() {
    // Five bytes are put and four are counted, as one has left the ring before the line stalls it.
    PortRef port = OpenCom1();
    pc::testing::StallTransmitter(*line, 0x3F8);
    for (char c : std::string("stuck")) PutChar(port, c);
    EXPECT_EQ(port->OutCount, 4);
    return port;
  }
};

TEST_F(PortWaitTest, DrainOutputOnAnEmptyRingReturnsAtOnce) {
  PortRef port = OpenCom1();
  uint32_t start = pc::ReadBiosTicks();
  // A stale status would end the drain loop at once and remain as the result, so DrainOutput has
  // to clear it first.
  PortStatus = 99;
  DrainOutput(port, 100);
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(TicksBetween(start, pc::ReadBiosTicks()), 0u);
}

TEST_F(PortWaitTest, DrainOutputWaitsWhileTheHandlerEmptiesTheRing) {
  PortRef port = OpenCom1(100, 1000);
  pc::testing::StallTransmitter(*line, 0x3F8);
  std::string text(900, 'q');
  for (char c : text) PutChar(port, c);
  // Accepting resumes only after all 900 bytes are put, so the drain starts with a well-filled
  // ring.
  pc::testing::ResumeAccepting(*line);
  DrainOutput(port, 100);
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(port->OutCount, 0);
  // An empty ring does not mean an empty UART; the last bytes still need time to reach the line.
  RunFor();
  EXPECT_EQ(line->Sent, text);
}

TEST_F(PortWaitTest, DrainOutputGivesUpOnceItsTicksHavePassed) {
  for (uint16_t ticks : {uint16_t{0}, uint16_t{5}}) {
    SCOPED_TRACE(ticks);
    // Each pass needs a fresh machine, because the previous port is still open and its ring still
    // full.
    BootSerial();
    PortRef port = StuckPort();
    uint32_t start = pc::ReadBiosTicks();
    DrainOutput(port, ticks);
    EXPECT_EQ(PortStatus, StatusDrainTimeout);
    // A timer expires only when the counter is past ExpireTicks, so 5 ticks end at start + 6 and 0
    // ticks at start + 1.
    EXPECT_EQ(TicksBetween(start, pc::ReadBiosTicks()), ticks + 1u);
    EXPECT_EQ(port->OutCount, 4);  // the bytes stay queued
  }
}

TEST_F(PortWaitTest, DrainOutputAcrossMidnightStillEndsAfterItsTicks) {
  pc::MachineConfig config;
  // Three seconds are about 55 ticks, so a wait of 100 ticks has to cross midnight; the assertion
  // below confirms it.
  config.StartSecondsOfDay = 86400 - 3;  // 23:59:57
  BootSerial(config);
  PortRef port = StuckPort();
  uint32_t start = pc::ReadBiosTicks();
  ASSERT_GT(start + 100, static_cast<uint32_t>(TicksPerDay));
  DrainOutput(port, 100);
  EXPECT_EQ(PortStatus, StatusDrainTimeout);
  uint32_t end = pc::ReadBiosTicks();
  EXPECT_LT(end, start);
  EXPECT_EQ(TicksBetween(start, end), 101u);
}

bool abortAsked;
bool AlwaysAbort() {
  abortAsked = true;
  return true;
}

TEST_F(PortWaitTest, TheAbortTestStopsAWaitOnlyWhileTimeRemains) {
  PortRef port = StuckPort();
  // With bytes queued and time left, the abort answer alone ends the wait, and DrainOutput turns
  // StatusAborted into its own code.
  port->AbortProc = AlwaysAbort;
  DrainOutput(port, 100);
  EXPECT_EQ(PortStatus, StatusDrainAborted);
  EventTimer expired;
  // Expiry lies one tick before the start, so the timer has run out already and TimeoutOrAbort
  // must return without asking AbortProc.
  NewTimer(expired, -1);
  abortAsked = false;
  EXPECT_TRUE(TimeoutOrAbort(port, expired));
  EXPECT_EQ(PortStatus, StatusTimeout);
  EXPECT_FALSE(abortAsked);
}

TEST_F(PortWaitTest, SetDtrAndSetRtsSwitchOneLineEach) {
  PortRef port = OpenCom1();
  SetDTR(port, true);
  EXPECT_TRUE(line->Dtr);
  EXPECT_FALSE(line->Rts);
  // SetRTS passes on the DTR state it finds in McrCopy, so this also checks that the copy followed
  // the previous call.
  SetRTS(port, true);
  EXPECT_TRUE(line->Dtr);
  EXPECT_TRUE(line->Rts);
  SetDTR(port, false);
  EXPECT_FALSE(line->Dtr);
  EXPECT_TRUE(line->Rts);
  // 0x02 is RTS and 0x08 is OUT2, which must survive the switching because it lets the UART's
  // interrupts through.
  EXPECT_EQ(pc::In(0x3F8 + pc::UartMcr), 0x0A);
}

TEST_F(PortWaitTest, ClearOptionsClearsTheMaskButNeverTheSlaveControllerBit) {
  PortRecord record{};
  record.Options = DefaultOptions | OptionSlaveController;
  ClearOptions(&record, 0x30);
  EXPECT_EQ(record.Options, 0x1047);
  // ClearOptions takes the slave controller bit out of the mask first, so even a full mask leaves
  // it set.
  ClearOptions(&record, 0xFFFF);
  EXPECT_EQ(record.Options, OptionSlaveController);
}

}  // namespace
