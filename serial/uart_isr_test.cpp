// Bytes through the interrupt handler and the rings: receiving, losing bytes
// to a full ring, line errors, transmitting, the modem status and both kinds
// of flow control at work.
#include <gtest/gtest.h>

#include <string>

#include "pc/cpu.h"
#include "serial/flow.h"
#include "serial/port_wait.h"
#include "serial/serial_test_machine.h"
#include "serial/uart_isr.h"

namespace {

using namespace serial_testing;
using pc::testing::Type;

// Drives bytes both ways through a simulated UART and checks the rings, the status reports and the
// flow control. Incoming bytes are typed onto the line, and running the machine lets the interrupt
// handler move them into the input ring, from which GetChar takes them. Outgoing bytes enter
// through PutChar and show up in line->Sent; stalling the transmitter keeps one in the UART so
// that others queue. The foreground calls and the handler share the port record, so tests read its
// counts and flags directly and sometimes plant a value there. Time has to be run before an effect
// of the handler can be expected.
class UartIsrTest : public SerialTest {
 protected:
  // Types the bytes and runs until the line has handed all of them over.
  void Receive(std::string_view bytes) {
    Type(*line, bytes);
    // An empty Incoming only means that the UART has the last byte; the RunFor after it gives the
    // handler time to store it. A failed assertion leaves this helper, not the calling test.
    ASSERT_TRUE(RunUntil([&] { return line->Incoming.empty(); }));
    RunFor();
  }
  // PortStatus afterwards is that of the last GetChar, so an error reported with an earlier byte
  // is no longer visible to the caller.
  std::string TakeAll(PortRef port) {
    std::string taken;
    while (CharReady(port)) {
      uint8_t ch;
      GetChar(port, ch);
      taken += static_cast<char>(ch);
    }
    return taken;
  }
};

TEST_F(UartIsrTest, ReceivedBytesArriveInOrderWithAndWithoutFifo) {
  // Without FIFO bits in IIR the handler takes one byte per interrupt; with them it loops until
  // LSR shows no more data. Both paths must give the same ring.
  for (pc::UartType type : {pc::UartType::U16450, pc::UartType::U16550A}) {
    SCOPED_TRACE(static_cast<int>(type));
    BootSerial();
    PortRef port = OpenCom1(20, 20, type);
    if (type == pc::UartType::U16550A) SetFifo(0x3F8, true, 8);
    Receive("0123456789abcdef");
    EXPECT_EQ(port->InCount, 16);
    uint8_t ch;
    PeekChar(port, ch, 1);
    EXPECT_EQ(ch, '0');
    PeekChar(port, ch, 16);
    EXPECT_EQ(ch, 'f');
    EXPECT_EQ(PortStatus, 0);
    EXPECT_EQ(TakeAll(port).substr(0, 5), "01234");
    // Around the end of the ring.
    Receive("ghijklmnop");
    // The ring of 20 was emptied at position 16, so these ten bytes fill 16 to 19 and then 0 to 5.
    // Index 10 gives offset 16 + 9 = 25, and 25 % 20 = 5, where 'p' lies.
    PeekChar(port, ch, 10);
    EXPECT_EQ(ch, 'p');
    EXPECT_EQ(TakeAll(port), "ghijklmnop");
    EXPECT_EQ(PortStatus, 0);
  }
}

TEST_F(UartIsrTest, AnEmptyRingAnswersFFWithNoByte) {
  PortRef port = OpenCom1();
  uint8_t ch = 0;
  EXPECT_FALSE(CharReady(port));
  GetChar(port, ch);
  EXPECT_EQ(ch, 0xFF);
  // The plain code: GetChar hands ReportError the code with ReportedOffset added, then sets
  // PortStatus without it. Line errors and lost bytes keep the offset.
  EXPECT_EQ(PortStatus, StatusNoByte);
  Receive("a");
  // Indexes count from 1, so with one byte waiting both 0 and 2 are out of range.
  for (uint16_t index : {uint16_t{2}, uint16_t{0}}) {
    ch = 0;
    PeekChar(port, ch, index);
    EXPECT_EQ(ch, 0xFF) << index;
    EXPECT_EQ(PortStatus, StatusNoByte) << index;
  }
  EXPECT_EQ(port->InCount, 1);  // peeking takes nothing
}

TEST_F(UartIsrTest, AFullRingCountsLostBytesAndTheNextGetCharReportsThem) {
  PortRef port = OpenCom1(10);
  Receive("ABCDEFGHIJKLM");
  EXPECT_EQ(port->InCount, 10);
  // K, L and M found the ring full. The newest bytes are dropped, never the ones already stored.
  EXPECT_EQ(port->InLost, 3);
  uint8_t ch;
  GetChar(port, ch);
  EXPECT_EQ(ch, 'A');
  // The status concerns the loss, not the byte returned: 'A' is valid although PortStatus is not
  // 0.
  EXPECT_EQ(PortStatus, StatusInputLost + ReportedOffset);
  EXPECT_EQ(port->InLost, 0);
  GetChar(port, ch);
  EXPECT_EQ(ch, 'B');
  EXPECT_EQ(PortStatus, 0);
}

// A count that wrapped to 0 after 65536 lost bytes would let the next
// GetChar report nothing.
TEST_F(UartIsrTest, TheLostByteCountStopsAtItsTopInsteadOfWrapping) {
  PortRef port = OpenCom1(10);
  Receive("ABCDEFGHIJ");
  // Planted two losses from saturation: of the three bytes that follow, the first brings the count
  // to 65535 and the other two must leave it there.
  port->InLost = UINT16_MAX - 1;
  Receive("KLM");
  EXPECT_EQ(port->InLost, UINT16_MAX);
  uint8_t ch;
  GetChar(port, ch);
  EXPECT_EQ(ch, 'A');
  EXPECT_EQ(PortStatus, StatusInputLost + ReportedOffset);
  EXPECT_EQ(port->InLost, 0);
}

TEST_F(UartIsrTest, AnOverrunIsReportedBeforeLostBytesEachOnce) {
  PortRef port = OpenCom1(10);
  Receive("ABCDEFGHIJK");  // one byte lost
  // The UART in loop-back overruns its own receiver; back on the line, the
  // handler sees the line status and the byte that survived.
  pc::Out(0x3F8 + pc::UartMcr, port->McrCopy | 0x10);
  // Nothing reads the receiver between the two writes, so 'y' replaces 'x' and sets the overrun
  // bit.
  pc::Out(0x3F8 + pc::UartData, 'x');
  pc::Out(0x3F8 + pc::UartData, 'y');
  pc::Out(0x3F8 + pc::UartMcr, port->McrCopy);
  RunFor();
  // One for 'K' and one for the byte that survived the overrun, which also met a full ring.
  EXPECT_EQ(port->InLost, 2);
  uint16_t statuses[3];
  // The first call reports the overrun and clears the line errors but leaves InLost; the second
  // finds no line error and reports the loss; the third has nothing left.
  for (uint16_t& status : statuses) {
    uint8_t ch;
    GetChar(port, ch);
    status = PortStatus;
  }
  EXPECT_EQ(statuses[0], StatusOverrun + ReportedOffset);
  EXPECT_EQ(statuses[1], StatusInputLost + ReportedOffset);
  EXPECT_EQ(statuses[2], 0);
}

TEST_F(UartIsrTest, GetCharReportsTheFirstLineErrorAndClearsThemAll) {
  struct Case {
    uint8_t Lsr;
    uint16_t Status;
  };
  // Bits 0x02, 0x04 and 0x08 are overrun, parity and framing. 0x0E has all three and must report
  // overrun; 0x0C lacks it and must report parity.
  for (const Case& c : {Case{0x0E, StatusOverrun}, Case{0x0C, StatusParity}, Case{0x08, StatusFraming}}) {
    BootSerial();
    PortRef port = OpenCom1();
    Receive("ab");
    // Planted in the copy, which is where GetChar looks; it does not read the UART's own register.
    port->LsrCopy |= c.Lsr;
    uint8_t ch;
    GetChar(port, ch);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(PortStatus, c.Status + ReportedOffset);
    EXPECT_EQ(port->LsrCopy & 0x0E, 0);
    GetChar(port, ch);
    EXPECT_EQ(PortStatus, 0);
  }
}

TEST_F(UartIsrTest, FlushingInputKeepsLostBytesAndLineErrorsForTheNextGetChar) {
  PortRef port = OpenCom1(10);
  Receive("ABCDEFGHIJKL");
  port->LsrCopy |= 0x08;
  // The flush resets only the ring's read position and count, so both reports stay pending and
  // come with bytes that arrived after it.
  FlushBuffers(port, true, false);
  EXPECT_EQ(port->InCount, 0);
  EXPECT_EQ(port->InLost, 2);
  Receive("z");
  uint8_t ch;
  GetChar(port, ch);
  EXPECT_EQ(ch, 'z');
  EXPECT_EQ(PortStatus, StatusFraming + ReportedOffset);
  Receive("y");
  GetChar(port, ch);
  EXPECT_EQ(PortStatus, StatusInputLost + ReportedOffset);
}

TEST_F(UartIsrTest, PutCharStartsAnIdleTransmitterAtOnceAndQueuesBehindABusyOne) {
  PortRef port = OpenCom1();
  PutChar(port, 'a');
  pc::TakeHostEvents();
  EXPECT_EQ(line->Sent, "a");
  EXPECT_EQ(port->OutCount, 0);
  pc::testing::StallTransmitter(*line, 0x3F8);
  PutChar(port, 'b');  // goes to the UART, which holds it
  EXPECT_EQ(port->OutCount, 0);
  // TxIdle is 0 while the UART holds 'b', so PutChar only stores this byte and leaves it to the
  // holding-empty interrupt.
  PutChar(port, 'c');
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(port->OutCount, 1);
  EXPECT_EQ(port->TxIdle, 0);
  pc::testing::ResumeAccepting(*line);
  ASSERT_TRUE(RunUntil([&] { return port->OutCount == 0 && line->Sent.size() == 3; }));
  EXPECT_EQ(line->Sent, "abc");
  RunFor();
  // The last holding-empty interrupt found no byte waiting, marked the transmitter idle and
  // switched itself off. Without TxIdle back at 1, the next PutChar would queue a byte that
  // nothing sends.
  EXPECT_EQ(port->TxIdle, 1);
  EXPECT_EQ(port->TxIntOn, 0);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartIer), 0x0D);  // holding-empty interrupt off again
}

// A run queued behind a busy transmitter goes out in one interrupt while the
// UART takes each byte at once; the UART's wire buffer (UartWireBytes) fills
// during the run, and the rest waits for the holding register to empty
// instead of overwriting it.
TEST_F(UartIsrTest, AQueuedRunLargerThanTheUartTakesArrivesWhole) {
  PortRef port = OpenCom1(100, 6000);
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);
  // Keeps the handler out while the run builds up: the first byte goes to the UART and the other
  // 4999 stay in the ring. PutChar's own disable and restore nest inside this one.
  bool wasEnabled = pc::DisableInterrupts();
  for (char c : text) PutChar(port, c);
  EXPECT_EQ(PortStatus, 0);
  pc::RestoreInterrupts(wasEnabled);
  EXPECT_GT(port->OutCount, 0);  // held behind a full holding register
  ASSERT_TRUE(RunUntil([&] { return line->Sent.size() == text.size(); }));
  EXPECT_EQ(line->Sent, text);
}

TEST_F(UartIsrTest, AModemStatusChangeWhileABytePendsInTheUartLosesNothing) {
  PortRef port = OpenCom1();
  pc::testing::StallTransmitter(*line, 0x3F8);
  PutChar(port, 'a');  // held in the UART
  PutChar(port, 'b');  // queued behind it
  // The modem status branch of the handler also tries to resume sending. With TxIdle at 0 it must
  // leave 'b' alone, as sending would mean waiting inside the handler for a register that cannot
  // empty.
  pc::testing::SetInputs(*line, pc::LineDsr, false);
  ASSERT_TRUE(RunUntil([&] { return !(port->MsrCopy & 0x20); }));
  pc::testing::ResumeAccepting(*line);
  EXPECT_TRUE(RunUntil([&] { return line->Sent.size() == 2; }));
  EXPECT_EQ(line->Sent, "ab");
}

TEST_F(UartIsrTest, StartTransmitWithAnEmptyRingSendsNothing) {
  PortRef port = OpenCom1();
  StartTransmit(port);
  RunFor();
  EXPECT_EQ(port->OutCount, 0);
  EXPECT_EQ(line->Sent, "");
}

TEST_F(UartIsrTest, AFullOutputRingRefusesTheByte) {
  PortRef port = OpenCom1(100, 10);
  pc::testing::StallTransmitter(*line, 0x3F8);
  std::string text = "0123456789AB";
  // One byte sits in the UART and ten fill the ring, so eleven are accepted and the twelfth is
  // refused.
  for (char c : text.substr(0, 11)) PutChar(port, c);
  EXPECT_EQ(PortStatus, 0);
  EXPECT_FALSE(TransmitReady(port));
  PutChar(port, 'B');
  EXPECT_EQ(PortStatus, StatusOutputFull);
  pc::testing::ResumeAccepting(*line);
  ASSERT_TRUE(RunUntil([&] { return port->OutCount == 0; }));
  RunFor();
  EXPECT_EQ(line->Sent, text.substr(0, 11));
}

TEST_F(UartIsrTest, FlushingOutputDropsQueuedBytesButNotTheOneInTheUart) {
  PortRef port = OpenCom1();
  pc::testing::StallTransmitter(*line, 0x3F8);
  for (char c : std::string("xyz")) PutChar(port, c);
  FlushBuffers(port, false, true);
  EXPECT_EQ(port->OutCount, 0);
  pc::testing::ResumeAccepting(*line);
  RunFor();
  // 'x' had already left the ring when the flush came; 'y' and 'z' were still in it.
  EXPECT_EQ(line->Sent, "x");
}

TEST_F(UartIsrTest, BufferStatusAlwaysAddsUpToTheRingSizes) {
  PortRef port = OpenCom1(30, 40);
  auto check = [&](const char* step) {
    uint16_t inFree, outFree, inUsed, outUsed;
    BufferStatus(port, inFree, outFree, inUsed, outUsed);
    EXPECT_EQ(inFree + inUsed, 30) << step;
    EXPECT_EQ(outFree + outUsed, 40) << step;
    EXPECT_EQ(inUsed, port->InCount) << step;
    EXPECT_EQ(outUsed, port->OutCount) << step;
    EXPECT_EQ(OutputFree(port), outFree) << step;
  };
  check("open");
  // Five more than the ring holds: lost bytes must not count as used, or the free space would go
  // below zero and wrap.
  Receive(std::string(35, 'r'));
  check("input full");
  pc::testing::StallTransmitter(*line, 0x3F8);
  // With one byte in the UART and 40 in the ring, the last four are refused and must leave the
  // counts alone.
  for (int i = 0; i < 45; ++i) PutChar(port, 's');
  check("output full");
  uint8_t ch;
  for (int i = 0; i < 7; ++i) GetChar(port, ch);
  check("some taken");
  pc::testing::ResumeAccepting(*line);
  RunFor();
  check("drained");
  FlushBuffers(port, true, true);
  check("flushed");
}

TEST_F(UartIsrTest, TheModemStatusInterruptKeepsTheCarrierCopyCurrent) {
  PortRef port = OpenCom1();
  EXPECT_TRUE(CarrierDetect(port));
  pc::testing::HangUp(*line);
  // Nothing reads the UART here: only the handler changes the copy.
  EXPECT_TRUE(RunUntil([&] { return !CarrierDetect(port); }));
  EXPECT_EQ(ModemStatus(port) & 0x08, 0x08);  // DCD changed, kept until cleared
  // The call returns the copy as it was and then keeps only the bits of the mask: 0xF0 keeps the
  // line levels and clears the change bits.
  EXPECT_EQ(FetchModemStatus(port, 0xF0) & 0x08, 0x08);
  EXPECT_EQ(ModemStatus(port) & 0x0F, 0);
  pc::testing::SetInputs(*line, pc::LineDcd, true);
  EXPECT_TRUE(RunUntil([&] { return CarrierDetect(port); }));
}

TEST_F(UartIsrTest, CtsFlowHoldsSendingUntilCtsRises) {
  PortRef port = OpenCom1();
  pc::testing::SetInputs(*line, pc::LineCts, false);
  ASSERT_TRUE(RunUntil([&] { return !(port->MsrCopy & 0x10); }));
  SetHardwareFlow(port, true, 100, 50, 0x08);
  ASSERT_EQ(PortStatus, 0);
  EXPECT_EQ(HardwareFlowState(port), 1);
  PutChar(port, 'a');
  PutChar(port, 'b');
  RunFor();
  EXPECT_EQ(line->Sent, "");
  EXPECT_EQ(port->OutCount, 2);
  // 1 means held by a modem line, 2 held by a received XOFF.
  EXPECT_EQ(port->TxHold, 1);
  EXPECT_EQ(HardwareFlowState(port), 2);
  // Held bytes leave TxIdle at 1, so the modem status interrupt caused by CTS can start the
  // transmitter itself, with no further PutChar.
  pc::testing::SetInputs(*line, pc::LineCts, true);
  EXPECT_TRUE(RunUntil([&] { return line->Sent == "ab"; }));
  EXPECT_EQ(port->TxHold, 0);
  EXPECT_EQ(HardwareFlowState(port), 1);
}

TEST_F(UartIsrTest, RtsFlowStopsTheOtherSideAtTheFullMarkAndResumesBelowTheResumeMark) {
  PortRef port = OpenCom1(30);
  SetDTR(port, true);
  SetRTS(port, true);
  SetHardwareFlow(port, true, 20, 10, 0x02);
  ASSERT_EQ(PortStatus, 0);
  Receive(std::string(20, 'r'));
  EXPECT_TRUE(line->Rts);  // the count was below the mark at every byte
  // The handler compares the count before storing: the 21st byte finds 20 waiting, drops RTS and
  // is still stored, so the ring needs room above the mark.
  Receive("s");
  EXPECT_FALSE(line->Rts);
  EXPECT_TRUE(line->Dtr);
  EXPECT_EQ(HardwareFlowState(port), 3);
  uint8_t ch;
  while (port->InCount > 10) GetChar(port, ch);
  // Resuming needs a count below the mark: 10 is not enough, and the next GetChar brings it to 9.
  EXPECT_FALSE(line->Rts);
  GetChar(port, ch);
  EXPECT_TRUE(line->Rts);
  EXPECT_EQ(HardwareFlowState(port), 1);
}

TEST_F(UartIsrTest, XoffGoesOutAsTheByteAfterTheFullMarkArrivesAndXonWhenTheRingDrains) {
  PortRef port = OpenCom1(200);
  SetSoftwareFlow(port, true, 100, 50, 0x01);
  ASSERT_EQ(PortStatus, 0);
  Receive(std::string(100, 'r'));
  EXPECT_EQ(line->Sent, "");
  // The 101st byte finds 100 waiting and triggers XOFF (0x13); SwRxStopped then keeps later bytes
  // from sending it again.
  Receive("s");
  EXPECT_EQ(line->Sent, "\x13");
  EXPECT_EQ(SoftwareFlowState(port), 3);
  Receive("t");
  EXPECT_EQ(line->Sent, "\x13");  // once
  uint8_t ch;
  while (port->InCount > 50) GetChar(port, ch);
  EXPECT_EQ(line->Sent, "\x13");
  // From 50 to 49, the first count below the resume mark. XON (0x11) is written straight to the
  // UART, past the output ring.
  GetChar(port, ch);
  pc::TakeHostEvents();
  EXPECT_EQ(line->Sent, "\x13\x11");
  EXPECT_EQ(SoftwareFlowState(port), 1);
}

TEST_F(UartIsrTest, ReceivedXoffAndXonHoldAndResumeSendingAndNeverReachTheRing) {
  PortRef port = OpenCom1();
  SetSoftwareFlow(port, true, 5, 2, 0x02);  // no range test without option 0x01
  ASSERT_EQ(PortStatus, 0);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the 'b'
  // would become part of the escape.
  Receive("a\x13" "b");
  EXPECT_EQ(SoftwareFlowState(port), 2);
  PutChar(port, 'x');
  PutChar(port, 'y');
  RunFor();
  EXPECT_EQ(line->Sent, "");
  EXPECT_EQ(port->TxHold, 2);
  // XON clears the hold and restarts the idle transmitter from within the handler; only 'c' goes
  // on to the ring.
  Receive("\x11" "c");
  EXPECT_TRUE(RunUntil([&] { return line->Sent == "xy"; }));
  EXPECT_EQ(SoftwareFlowState(port), 1);
  EXPECT_EQ(TakeAll(port), "abc");
}

TEST_F(UartIsrTest, FlushingInputEndsAReceiveStopOfBothKinds) {
  PortRef port = OpenCom1(30);
  SetDTR(port, true);
  SetHardwareFlow(port, true, 10, 10, 0x01);
  SetSoftwareFlow(port, true, 10, 10, 0x01);
  // The eleventh byte finds ten waiting and sets off both stops at once: DTR falls and XOFF goes
  // out.
  Receive(std::string(12, 'r'));
  ASSERT_FALSE(line->Dtr);
  ASSERT_EQ(line->Sent, "\x13");
  FlushBuffers(port, true, false);
  EXPECT_TRUE(line->Dtr);
  // DTR is raised directly by the flush, but XON goes through PutChar and the output ring, so the
  // machine runs before the line is checked.
  RunFor();
  EXPECT_EQ(line->Sent, "\x13\x11");
  EXPECT_EQ(HardwareFlowState(port), 1);
  EXPECT_EQ(SoftwareFlowState(port), 1);
}

}  // namespace
