// UART probing, FIFO control, the bit rate and frame, the modem-control lines
// and the break.
#include <gtest/gtest.h>

#include "serial/serial_test_machine.h"

namespace {

using namespace serial_testing;

class UartLinesTest : public SerialTest {};

TEST_F(UartLinesTest, DetectUartTellsEachTypeAndAnEmptyAddress) {
  struct Case {
    pc::UartType Type;
    uint8_t Answer;
  };
  const Case cases[] = {{pc::UartType::U8250B, 1},
                        {pc::UartType::U16450, 2},
                        {pc::UartType::U16550, 3},
                        {pc::UartType::U16550A, 4}};
  for (const Case& c : cases) {
    BootSerial();
    AttachLine(0x3F8, 4, c.Type);
    // A value other than the probe, so the check further down shows that DetectUart put it back;
    // an 8250B has no scratch register and is left out there.
    pc::Out(0x3F8 + pc::UartScratch, 0x5A);
    EXPECT_EQ(DetectUart(0x3F8, true), c.Answer) << UartTypeName[c.Answer];
    EXPECT_EQ(pc::In(0x3F8 + pc::UartIir) & 0xC0, 0) << UartTypeName[c.Answer];  // the FIFO left off
    if (c.Answer > 1) {
      EXPECT_EQ(pc::In(0x3F8 + pc::UartScratch), 0x5A) << UartTypeName[c.Answer];
    }
  }
  // No line is attached here, so the registers read FFh and UartPresent fails on IER's top half.
  EXPECT_EQ(DetectUart(0x2F8, true), 0);
  EXPECT_FALSE(UartPresent(0x2F8));
}

TEST_F(UartLinesTest, DetectUartLeavesAFifoThatWasOnRunning) {
  AttachLine(0x3F8, 4, pc::UartType::U16550A);
  // IIR's top bits then read 11 before the probe too, the one case in which DetectUart skips
  // switching the FIFO off.
  SetFifo(0x3F8, true, 4);
  EXPECT_EQ(DetectUart(0x3F8, false), 4);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartIir) & 0xC0, 0xC0);
  SetFifo(0x3F8, false, 0);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartIir) & 0xC0, 0);
}

TEST_F(UartLinesTest, InterruptEnableTestPutsIerBack) {
  AttachLine();
  // Not zero, so a register left at the 0 that the test writes would show.
  pc::Out(0x3F8 + pc::UartIer, 0x05);
  EXPECT_TRUE(InterruptEnableTest(0x3F8));
  EXPECT_EQ(pc::In(0x3F8 + pc::UartIer), 0x05);
  EXPECT_FALSE(InterruptEnableTest(0x2F8));  // nothing there: reads FFh
}

TEST_F(UartLinesTest, SetLineProgramsTheDivisorAndTheFrame) {
  struct Case {
    int32_t Baud;
    uint8_t Parity, DataBits, StopBits;
    uint16_t Divisor;
    uint8_t Lcr;
  };
  // Rate 9600: 115200 / 9600 = 12, and even parity 18h with 7 data bits 02h makes LCR 1Ah. Rate
  // 110 gives 1047.27, cut to 1047; odd parity 08h and two stop bits 04h make 0Ch, 5 data bits
  // adding nothing.
  const Case cases[] = {{2400, 0, 8, 1, 48, 0x03},   {9600, 2, 7, 1, 12, 0x1A},   {110, 1, 5, 2, 1047, 0x0C},
                        {115200, 3, 6, 1, 1, 0x29}, {38400, 4, 8, 2, 3, 0x3F}};
  PortRef port = OpenCom1();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Baud);
    SetLine(port, c.Baud, c.Parity, c.DataBits, c.StopBits);
    EXPECT_EQ(PortStatus, 0);
    EXPECT_EQ(ReadDivisor(0x3F8), c.Divisor);
    EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), c.Lcr);
    EXPECT_EQ(port->LcrCopy, c.Lcr);
    EXPECT_EQ(port->Baud, c.Baud);
    EXPECT_EQ(line->Lcr, c.Lcr);
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    GetLine(port, baud, parity, dataBits, stopBits, true);
    EXPECT_EQ(parity, c.Parity);
    EXPECT_EQ(dataBits, c.DataBits);
    EXPECT_EQ(stopBits, c.StopBits);
  }
}

TEST_F(UartLinesTest, SetLineRefusesARateOutsideTheRangeAndChangesNothing) {
  PortRef port = OpenCom1();
  SetLine(port, 2400, 0, 8, 1);
  // One below and one above the range, and a negative rate, which the lower bound catches.
  for (int32_t baud : {109, 115201, -9600}) {
    SCOPED_TRACE(baud);
    SetLine(port, baud, 2, 7, 2);
    EXPECT_EQ(PortStatus, StatusBadBaud);
    EXPECT_EQ(ReadDivisor(0x3F8), 48);
    EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), 0x03);
    EXPECT_EQ(port->Baud, 2400);
    EXPECT_EQ(port->DataBits, 8);
  }
}

TEST_F(UartLinesTest, SetLineWithRateZeroChangesOnlyTheFrame) {
  PortRef port = OpenCom1();
  SetLine(port, 2400, 0, 8, 1);
  // The 02h bit is put into the copy by hand, so it lasts only until a fresh LSR reading replaces
  // it. SetLine with rate 0 takes none.
  port->LsrCopy = 0x61 | 0x02;
  port->MsrCopy = 0xB8;
  SetLine(port, 0, 0, 7, 2);
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(ReadDivisor(0x3F8), 48);
  EXPECT_EQ(port->Baud, 2400);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), 0x06);
  EXPECT_EQ(port->LsrCopy, 0x63);
  EXPECT_EQ(port->MsrCopy, 0xB8);
  SetLine(port, 1200, 0, 8, 1);  // a rate takes fresh readings
  EXPECT_EQ(port->LsrCopy & 0x02, 0);
  EXPECT_EQ(port->MsrCopy, 0xB0);
}

TEST_F(UartLinesTest, GetLineFromTheUartDecodesItsRegisters) {
  struct Case {
    uint16_t Divisor;
    uint8_t Lcr;
    int32_t Baud;
    uint8_t Parity, DataBits, StopBits;
  };
  // Divisor 0 answers 115200 in place of a division by zero. LCR 13h has the even bit but not the
  // enable bit, so parity is none; 39h has bits 3 to 5 all set, and (7 + 1) / 2 = 4, space.
  const Case cases[] = {{0, 0x03, 115200, 0, 8, 1}, {12, 0x1B, 9600, 2, 8, 1}, {96, 0x0E, 1200, 1, 7, 2},
                        {3, 0x2C, 38400, 3, 5, 2},  {1, 0x39, 115200, 4, 6, 1}, {6, 0x13, 19200, 0, 8, 1}};
  PortRef port = OpenCom1();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "LCR " << int(c.Lcr));
    WriteDivisor(0x3F8, c.Divisor);
    pc::Out(0x3F8 + pc::UartLcr, c.Lcr);
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    GetLine(port, baud, parity, dataBits, stopBits, true);
    EXPECT_EQ(baud, c.Baud);
    EXPECT_EQ(parity, c.Parity);
    EXPECT_EQ(ParityName[parity], ParityName[c.Parity]);
    EXPECT_EQ(dataBits, c.DataBits);
    EXPECT_EQ(stopBits, c.StopBits);
    EXPECT_EQ(port->Baud, c.Baud);
    EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), c.Lcr);  // the divisor latch closed again
  }
  // Without FromUart the record answers, whatever the UART holds.
  port->Baud = 300;
  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  // The last case left the UART at divisor 6, which is 19200, so 300 can come only from the
  // record.
  GetLine(port, baud, parity, dataBits, stopBits, false);
  EXPECT_EQ(baud, 300);
}

TEST_F(UartLinesTest, ModemLinesAreWrittenWithOut2AndReadBack) {
  PortRef port = OpenCom1();
  struct Case {
    bool Dtr, Rts;
    uint8_t Mcr;
  };
  // OUT2 is 08h, DTR 01h and RTS 02h; 08h stays when both lines are off.
  for (const Case& c : {Case{true, false, 0x09}, Case{false, true, 0x0A}, Case{true, true, 0x0B},
                        Case{false, false, 0x08}}) {
    SetModemLines(port, c.Dtr, c.Rts);
    EXPECT_EQ(pc::In(0x3F8 + pc::UartMcr), c.Mcr);
    EXPECT_EQ(line->Dtr, c.Dtr);
    EXPECT_EQ(line->Rts, c.Rts);
    // Cleared so that the value checked below must come from GetModemLines' own read of MCR.
    port->McrCopy = 0;
    bool dtr, rts;
    GetModemLines(port, dtr, rts);
    EXPECT_EQ(dtr, c.Dtr);
    EXPECT_EQ(rts, c.Rts);
    EXPECT_EQ(port->McrCopy, c.Mcr);
  }
}

TEST_F(UartLinesTest, SendBreakSendsANulUnderBreakAndRestoresTheFrame) {
  PortRef port = OpenCom1();
  // Even parity with 7 data bits gives LCR 1Ah, the frame SendBreak has to put back.
  SetLine(port, 9600, 2, 7, 1);
  SendBreak(port);
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(line->Breaks, 1);
  EXPECT_EQ(line->Sent, std::string(1, '\0'));
  EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), 0x1A);
}

TEST_F(UartLinesTest, SendBreakEndsEvenWhenTheTransmitterNeverEmpties) {
  PortRef port = OpenCom1();
  // Each wait in SendBreak gives up after 30000 reads, so the break is still set and then cleared,
  // and LCR returns to its frame.
  pc::testing::StallTransmitter(*line, 0x3F8);
  SendBreak(port);
  EXPECT_EQ(line->Breaks, 1);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), 0x03);
}

}  // namespace
