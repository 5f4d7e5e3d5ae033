// Switching flow control, its checks, the line and level bits it derives and
// the state it reports.
#include <gtest/gtest.h>

#include <cstring>

#include "serial/flow.h"
#include "serial/serial_test_machine.h"
#include "serial/uart_isr.h"

namespace {

using namespace serial_testing;

class FlowTest : public SerialTest {};

TEST_F(FlowTest, HardwareFlowOptionsChooseTheLinesAndTheirLevels) {
  struct Case {
    uint16_t Options;
    uint8_t TxLines, TxLevels, RxLines, RxLevels;
  };
  const Case cases[] = {
      {0x08, 0x10, 0x10, 0x00, 0x00}, {0x88, 0x10, 0x00, 0x00, 0x00}, {0x04, 0x20, 0x20, 0x00, 0x00},
      {0x44, 0x20, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x01, 0x01}, {0x11, 0x00, 0x00, 0x01, 0x00},
      {0x02, 0x00, 0x00, 0x02, 0x02}, {0x22, 0x00, 0x00, 0x02, 0x00}, {0xFF, 0x30, 0x00, 0x03, 0x00},
      {0x0F, 0x30, 0x30, 0x03, 0x03}, {0x40, 0x00, 0x00, 0x00, 0x00},  // a level bit alone names no line
  };
  PortRef port = OpenCom1();
  // The port is reused between cases, so leftovers show up: after 08h has set level 10h, 88h must
  // bring it back to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options);
    SetHardwareFlow(port, true, 100, 50, c.Options);
    EXPECT_EQ(PortStatus, 0);
    EXPECT_EQ(port->HwTxLines, c.TxLines);
    EXPECT_EQ(port->HwTxLevels, c.TxLevels);
    EXPECT_EQ(port->HwRxLines, c.RxLines);
    EXPECT_EQ(port->HwRxLevels, c.RxLevels);
    EXPECT_EQ(port->HwFullMark, 100);
    EXPECT_EQ(port->HwResumeMark, 50);
  }
}

TEST_F(FlowTest, BadFlowSettingsAreRefusedAndChangeNothing) {
  struct Case {
    const char* Name;
    bool Software;
    uint16_t Full, Resume, Options, Status;
  };
  const Case cases[] = {
      {"line flow without options", false, 50, 20, 0x00, StatusNoFlowOption},
      {"full mark above the ring", false, 101, 20, 0x08, StatusBadMark},
      {"full mark below 10", false, 9, 9, 0x08, StatusBadMark},
      {"resume mark above the full mark", false, 50, 51, 0x08, StatusBadMark},
      {"resume mark below 10", false, 50, 9, 0x08, StatusBadMark},
      {"XOFF mark above the ring", true, 101, 20, 0x01, StatusBadMark},
      {"XON mark above the XOFF mark", true, 50, 51, 0x03, StatusBadMark},
  };
  PortRef port = OpenCom1(100);
  // Both kinds of flow start with valid, nonzero settings, so that a refused call which had
  // already cleared or stored something would differ from the copy taken below.
  SetHardwareFlow(port, true, 40, 30, 0x01);
  SetSoftwareFlow(port, true, 40, 30, 0x02);
  PortRecord before = *port;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Software) SetSoftwareFlow(port, true, c.Full, c.Resume, c.Options);
    else SetHardwareFlow(port, true, c.Full, c.Resume, c.Options);
    EXPECT_EQ(PortStatus, c.Status);
    // Comparing the whole record catches a change in any field, not just in the flow settings.
    EXPECT_EQ(std::memcmp(port, &before, sizeof before), 0);
  }
  SetSoftwareFlow(port, true, 5, 2, 0x02);  // without 0x01 the marks are not checked
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(port->SwFullMark, 5);
}

TEST_F(FlowTest, SwitchingOffLeavesTheHoldsAsTheyWere) {
  PortRef port = OpenCom1();
  // Options 09h pick DTR for input and CTS for output, so both line sets are in use.
  SetHardwareFlow(port, true, 50, 20, 0x09);
  // The flags are set by hand because no traffic runs in this test.
  port->HwRxStopped = 1;
  port->TxHold = 1;
  EXPECT_EQ(HardwareFlowState(port), 4);
  // Zero marks and options are accepted here, since switching off returns before any check.
  SetHardwareFlow(port, false, 0, 0, 0);
  EXPECT_EQ(PortStatus, 0);
  // The state reads 0 although both flags are still 1, because empty line sets are tested before
  // the holds.
  EXPECT_EQ(HardwareFlowState(port), 0);
  EXPECT_EQ(port->HwRxStopped, 1);
  EXPECT_EQ(port->TxHold, 1);

  SetSoftwareFlow(port, true, 50, 20, 0x03);
  port->SwRxStopped = 1;
  port->SwTxHeld = 1;
  EXPECT_EQ(SoftwareFlowState(port), 4);
  SetSoftwareFlow(port, false, 0, 0, 0x03);
  EXPECT_EQ(SoftwareFlowState(port), 0);
  EXPECT_EQ(port->SwTxHeld, 1);
  SetSoftwareFlow(port, true, 50, 20, 0x03);  // on again: both holds cleared
  EXPECT_EQ(SoftwareFlowState(port), 1);
}

TEST_F(FlowTest, SetFlowCharsTakesDistinctCharactersAndResumesAHeldOutput) {
  PortRef port = OpenCom1();
  // An equal pair is refused, so the port keeps the characters it was opened with, 11h and 13h.
  SetFlowChars(port, 0x11, 0x11, false);
  EXPECT_EQ(port->XonChar, 0x11);
  EXPECT_EQ(port->XoffChar, 0x13);
  SetFlowChars(port, 'g', 's', false);
  EXPECT_EQ(port->XonChar, 'g');
  EXPECT_EQ(port->XoffChar, 's');
  // With option 02h, a received XOFF character holds the output; at this point that character is
  // 's'.
  SetSoftwareFlow(port, true, 50, 20, 0x02);
  pc::testing::Type(*line, "s");
  ASSERT_TRUE(RunUntil([&] { return port->SwTxHeld == 1; }));
  // The byte is queued while output is held, and the run that follows gives it time to leave if
  // the hold did not work.
  PutChar(port, 'a');
  RunFor();
  EXPECT_EQ(line->Sent, "");
  // The characters stay the same; only the resume flag matters. It lifts the hold and, with one
  // byte waiting, restarts transmission.
  SetFlowChars(port, 'g', 's', true);
  EXPECT_TRUE(RunUntil([&] { return line->Sent == "a"; }));
  // The 's' acted as flow control and was never stored as input.
  EXPECT_EQ(port->InCount, 0);
}

}  // namespace
