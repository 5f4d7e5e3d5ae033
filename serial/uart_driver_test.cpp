// Opening and closing UART ports: installation into the driver table, the
// failures of InitPort and OpenPort, the default tables, interrupt hook-up
// and what closing puts back.
#include <gtest/gtest.h>

#include <vector>

#include "pc/cpu.h"
#include "pc/heap.h"
#include "pc/program.h"
#include "serial/port_wait.h"
#include "serial/serial_test_machine.h"
#include "serial/uart_isr.h"

namespace {

using namespace serial_testing;

// Checks the life of a port on a simulated PC, from installing the driver's operations to the end
// of a program that left ports open. Typically a test attaches a line to a UART address, opens a
// port, and compares registers, interrupt vectors, heap and tables with what they held before.
// PortStatus, PortSlots and EntryInUse are globals shared by the ports, so the tests that run a
// table of cases boot the machine again for each case. An empty handler and an empty exit
// procedure act as markers whose addresses must reappear once the driver lets go.
void EarlierHandler() {}

class UartDriverTest : public SerialTest {};

void EarlierExitProc() {}

TEST_F(UartDriverTest, InstallsItsOperationsAndAnExitProcedureThatOnlyUnchains) {
  pc::testing::BootTestMachine();
  // Set before both installations, so the chain to unwind is driver, then table, then this marker.
  pc::ExitProc = EarlierExitProc;
  InitPortTable();
  pc::ExitProcedure tableExit = pc::ExitProc;
  InitUartDriver();
  EXPECT_EQ(Driver.InitPort, InitPort);
  EXPECT_EQ(Driver.CharReady, CharReady);
  EXPECT_EQ(Driver.SetPortDefaults, SetPortDefaults);
  EXPECT_EQ(Driver.ReportError, ReportError);
  pc::ExitProcedure driverExit = pc::ExitProc;
  ASSERT_NE(driverExit, tableExit);
  // Called by hand in the order a program's end would use: each exit procedure must put its
  // predecessor back into pc::ExitProc, or the rest of the chain would be skipped.
  driverExit();
  EXPECT_EQ(pc::ExitProc, tableExit);
  tableExit();
  EXPECT_EQ(pc::ExitProc, EarlierExitProc);
}

TEST_F(UartDriverTest, InitPortOpensAnActivePortWithTheUartsSettings) {
  MemoryLine& com1 = AttachLine(0x3F8, 4, pc::UartType::U16550A);
  WriteDivisor(0x3F8, 48);  // 2400 bit/s
  pc::Out(0x3F8 + pc::UartLcr, 0x1B);  // 8 data bits, even parity, 1 stop bit
  pc::SetIntVec(0x0C, EarlierHandler);
  size_t heapBefore = pc::HeapFreeBytes();
  PortRef port = nullptr;
  Driver.InitPort(port, 0, 2148, 4096);
  ASSERT_EQ(PortStatus, 0);
  ASSERT_NE(port, nullptr);
  // The record and both rings come from the heap, and nothing else does: 2148 + 4096 = 6244 bytes
  // on top of the record.
  EXPECT_EQ(heapBefore - pc::HeapFreeBytes(), sizeof(PortRecord) + 2148 + 4096);
  // The line as the UART was set, read back from its divisor and LCR.
  EXPECT_EQ(port->Baud, 2400);
  // LCR 0x1B is binary 00011011: the low bits 11 give 8 data bits, a clear bit 2 gives 1 stop bit,
  // and bits 3 and 4 together give even parity, which the record stores as 2.
  EXPECT_EQ(port->Parity, 2);
  EXPECT_EQ(port->DataBits, 8);
  EXPECT_EQ(port->StopBits, 1);
  EXPECT_EQ(port->MsrCopy & 0xF0, 0xB0);  // DCD, DSR and CTS of the line
  // What closing puts back.
  EXPECT_EQ(port->SavedUart.SavedVector, EarlierHandler);
  EXPECT_EQ(port->SavedUart.DivisorLow, 48);
  EXPECT_EQ(port->SavedUart.Lcr, 0x1B);
  // Active: vector hooked, line unmasked, UART interrupts and OUT2 on.
  EXPECT_EQ(pc::GetIntVec(0x0C), InterruptEntries[1]);
  // IRQ 4 is bit 0x10 of the first controller's mask register at port 0x21; a clear bit lets the
  // interrupt through.
  EXPECT_EQ(pc::In(0x21) & 0x10, 0);
  // Received data (0x01), line status (0x04) and modem status (0x08) are on. Holding-empty (0x02)
  // stays off until there is something to send.
  EXPECT_EQ(pc::In(0x3F8 + pc::UartIer), 0x0D);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartMcr) & 0x08, 0x08);
  // The flow control in the interrupt handler flips bits in McrCopy and writes the whole copy out,
  // so a copy that differed from the register would change unrelated modem lines.
  EXPECT_EQ(port->McrCopy, pc::In(0x3F8 + pc::UartMcr));
  EXPECT_FALSE(com1.Dtr);  // the modem lines as found
}

TEST_F(UartDriverTest, InitPortFailuresLeaveNothingAllocatedOrHooked) {
  struct Case {
    const char* Name;
    // Budgets are one byte short of a given allocation: record + 99 cannot hold the 100-byte input
    // ring, and record + 100 + 199 cannot hold the 200-byte output ring. The later the failure,
    // the more InitPort has to give back.
    size_t Heap;  // 0: the default budget
    uint8_t ComIndex;
    uint16_t InSize, OutSize;
    bool FillSlots;
    uint16_t Status;
  };
  constexpr size_t record = sizeof(PortRecord);
  const Case cases[] = {
      {"input ring 9", 0, 0, 9, 100, false, StatusBadRingSize},
      {"input ring 65522", 0, 0, 65522, 100, false, StatusBadRingSize},
      {"output ring 9", 0, 0, 100, 9, false, StatusBadRingSize},
      {"output ring 65522", 0, 0, 100, 65522, false, StatusBadRingSize},
      {"no room for the record", record - 1, 0, 100, 200, false, StatusNoMemory},
      {"no room for the input ring", record + 99, 0, 100, 200, false, StatusNoMemory},
      {"no room for the output ring", record + 100 + 199, 0, 100, 200, false, StatusNoMemory},
      {"nothing at the address", 0, 1, 100, 200, false, StatusNoUart},
      {"index past the tables", 0, 8, 100, 200, false, StatusNoUart},
      {"every slot taken", 0, 0, 100, 200, true, StatusNoSlot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    pc::MachineConfig config;
    if (c.Heap) config.HeapBytes = c.Heap;
    BootSerial(config);
    AttachLine(0x3F8, 4);  // COM1 only; COM2 (index 1) has no UART
    PortRecord others[PortSlotCount + 1];
    if (c.FillSlots)
      for (int i = 1; i <= PortSlotCount; ++i) PortSlots[i] = &others[i];
    pc::InterruptHandler vector = pc::GetIntVec(0x0C);
    size_t heapBefore = pc::HeapFreeBytes();
    PortRef port = reinterpret_cast<PortRef>(&others[0]);  // emptied even on failure
    InitPort(port, c.ComIndex, c.InSize, c.OutSize);
    EXPECT_EQ(PortStatus, c.Status);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(pc::HeapFreeBytes(), heapBefore);
    EXPECT_EQ(pc::GetIntVec(0x0C), vector);
    EXPECT_FALSE(EntryInUse[1]);
    if (!c.FillSlots) {
      EXPECT_EQ(PortSlots[1], nullptr);
    }
    EXPECT_EQ(pc::In(0x21) & 0x10, 0x10);  // still masked
  }
}

TEST_F(UartDriverTest, RingSizesAtTheLimitsAreAccepted) {
  AttachLine();
  PortRef port = nullptr;
  // 10 and 65521 are the smallest and largest sizes taken; the failure cases above show 9 and
  // 65522 refused.
  InitPort(port, 0, 10, 65521);
  EXPECT_EQ(PortStatus, 0);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->OutSize, 65521);
}

TEST_F(UartDriverTest, AFifthPortFindsNoInterruptEntryAndTheFourStayOpen) {
  const uint16_t bases[5] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220};
  const uint8_t irqs[5] = {4, 3, 4, 3, 3};
  // The fifth address gets a UART as well, so that its open cannot fail for want of one.
  for (int i = 0; i < 5; ++i) AttachLine(bases[i], irqs[i]);
  PortRef ports[5] = {};
  for (int i = 0; i < 4; ++i) {
    InitPort(ports[i], i, 100, 100);
    ASSERT_EQ(PortStatus, 0) << "port " << i;
    EXPECT_EQ(ports[i]->SlotIndex, i + 1);
    EXPECT_EQ(ports[i]->EntryIndex, i + 1);
  }
  size_t heapBefore = pc::HeapFreeBytes();
  InitPort(ports[4], 4, 100, 100);
  EXPECT_EQ(PortStatus, StatusNoSlot);
  EXPECT_EQ(ports[4], nullptr);
  EXPECT_EQ(pc::HeapFreeBytes(), heapBefore);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(PortSlots[i + 1], ports[i]);
    EXPECT_TRUE(EntryInUse[i + 1]);
  }
  // Closing one frees its slot and entry for the next open.
  DonePort(ports[1]);
  InitPort(ports[4], 4, 100, 100);
  EXPECT_EQ(PortStatus, 0);
  // Slot and entry are the ones just freed, not derived from the port index: index 4 now runs in
  // slot 2 with entry 2.
  EXPECT_EQ(ports[4]->SlotIndex, 2);
  EXPECT_EQ(ports[4]->EntryIndex, 2);
}

TEST_F(UartDriverTest, TheAlternativeSetsDecideComThreeAndFour) {
  struct Case {
    uint8_t Mode, ComIndex;
    uint16_t Base;
    uint8_t Irq, Vector;
  };
  const Case cases[] = {
      {2, 2, 0x03E8, 4, 0x0C},  // this machine is not micro-channel: the standard set
      {1, 2, 0x03E8, 4, 0x0C},  {1, 3, 0x02E8, 3, 0x0B}, {0, 2, 0x3220, 3, 0x0B},
      {0, 3, 0x3228, 3, 0x0B},  {3, 2, 0x02A0, 5, 0x0D},  // the given values stand
  };
  EXPECT_FALSE(IsMicroChannel());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.Mode) << " index " << int(c.ComIndex));
    BootSerial();
    AttachLine(c.Base, c.Irq);
    // These values differ from both built-in sets, so the port shows whether InitPort used them
    // (mode 3) or replaced them (modes 0 to 2).
    SetPortDefaults(c.ComIndex, 0x02A0, 5, 0x0D);
    EXPECT_EQ(PortStatus, 0);
    // Set after SetPortDefaults and just before the open, which proves that the mode is consulted
    // by InitPort.
    AltPortMode = c.Mode;
    PortRef port = nullptr;
    InitPort(port, c.ComIndex, 100, 100);
    ASSERT_EQ(PortStatus, 0);
    EXPECT_EQ(port->Base, c.Base);
    EXPECT_EQ(port->Irq, c.Irq);
    EXPECT_EQ(port->Vector, c.Vector);
    // The entry is number 1 whatever the vector, because each case opens the only port on a
    // freshly booted machine.
    EXPECT_EQ(pc::GetIntVec(c.Vector), InterruptEntries[1]);
    DonePort(port);
  }
}

TEST_F(UartDriverTest, SetPortDefaultsKeepsEntriesGivenAsZero) {
  SetPortDefaults(1, 0, 7, 0);
  EXPECT_EQ(PortBase[1], 0x02F8);
  EXPECT_EQ(PortIrq[1], 7);
  EXPECT_EQ(PortVector[1], 0x0B);
  // The zero IRQ now keeps 7, the value of the previous call, and not the start-up entry: zero
  // means unchanged, not default.
  SetPortDefaults(1, 0x2E0, 0, 0x0F);
  EXPECT_EQ(PortBase[1], 0x2E0);
  EXPECT_EQ(PortIrq[1], 7);
  EXPECT_EQ(PortVector[1], 0x0F);
}

TEST_F(UartDriverTest, APortOnTheSecondControllerIsUnmaskedThroughTheCascadeAndAcknowledgedOnBoth) {
  SetPortDefaults(0, 0, 10, 0x72);
  MemoryLine& com1 = AttachLine(0x3F8, 10);
  pc::Out(0x21, pc::In(0x21) | 0x04);  // cascade masked, so opening must open it
  PortRef port = nullptr;
  OpenPort(port, 0, 9600, 0, 8, 1, 100, 100, 0);
  ASSERT_EQ(PortStatus, 0);
  // The caller passed no options, yet this bit must survive: ServicePort reads it to decide
  // whether the second controller gets its end-of-interrupt too.
  EXPECT_EQ(port->Options, OptionSlaveController);  // kept by OpenPort
  EXPECT_EQ(pc::In(0xA1) & 0x04, 0);
  EXPECT_EQ(pc::In(0x21) & 0x04, 0);
  EXPECT_EQ(pc::GetIntVec(0x72), InterruptEntries[1]);
  // One interrupt per byte: each is delivered only if the last was acknowledged.
  pc::testing::Type(com1, "abc");
  ASSERT_TRUE(RunUntil([&] { return port->InCount == 3; }));
  // Even a request to clear every option leaves the controller bit, since losing it on an open
  // port would stop the acknowledgement at port 0xA0.
  ClearOptions(port, 0xFFFF);
  EXPECT_EQ(port->Options, OptionSlaveController);
  DonePort(port);
  EXPECT_EQ(pc::In(0xA1) & 0x04, 0x04);
}

TEST_F(UartDriverTest, AnEarlyUartWithoutScratchRegisterSkipsTheIerRearm) {
  MemoryLine& com1 = AttachLine(0x3F8, 4, pc::UartType::U8250B);
  PortRef port = nullptr;
  InitPort(port, 0, 100, 100);
  ASSERT_EQ(PortStatus, 0);
  // ServicePort normally ends by writing IER to 0 and back; a value of 1 here makes it leave IER
  // alone. The two bytes below show that reception goes on without that step.
  EXPECT_EQ(port->NoIerRearm, 1);
  pc::testing::Type(com1, "xy");
  EXPECT_TRUE(RunUntil([&] { return port->InCount == 2; }));
}

TEST_F(UartDriverTest, OpenPortWithABadRateClosesTheHalfOpenedPort) {
  AttachLine();
  pc::SetIntVec(0x0C, EarlierHandler);
  size_t heapBefore = pc::HeapFreeBytes();
  PortRef port = nullptr;
  // The UART and ring sizes are acceptable, so only the rate of 109 can fail, and everything the
  // open had taken must be returned.
  Driver.OpenPort(port, 0, 109, 0, 8, 1, 100, 100, DefaultOptions);
  EXPECT_EQ(PortStatus, StatusBadBaud);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PortSlots[1], nullptr);
  EXPECT_FALSE(EntryInUse[1]);
  EXPECT_EQ(pc::HeapFreeBytes(), heapBefore);
  EXPECT_EQ(pc::GetIntVec(0x0C), EarlierHandler);
  EXPECT_EQ(pc::In(0x21) & 0x10, 0x10);
}

TEST_F(UartDriverTest, OpenPortSetsTheLineAndRaisesOrDropsDtrAndRts) {
  struct Case {
    uint16_t Options;
    bool Up;
  };
  for (const Case& c : {Case{DefaultOptions, true}, Case{0x0037, false}}) {
    SCOPED_TRACE(c.Options);
    BootSerial();
    MemoryLine& com1 = AttachLine();
    // Starting with both lines up gives the second case something to drop.
    pc::Out(0x3F8 + pc::UartMcr, 0x03);  // found with both lines up
    PortRef port = nullptr;
    OpenPort(port, 0, 19200, 1, 7, 2, 100, 100, c.Options);
    ASSERT_EQ(PortStatus, 0);
    EXPECT_EQ(port->Options, c.Options);
    EXPECT_EQ(ReadDivisor(0x3F8), 6);
    // 0x0E is binary 1110: 10 for 7 data bits, bit 2 for 2 stop bits, and bit 3 without bit 4 for
    // odd parity. The divisor 6 is 115200 / 19200.
    EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), 0x0E);
    EXPECT_EQ(com1.Dtr, c.Up);
    EXPECT_EQ(com1.Rts, c.Up);
    // OUT2 (0x08) is on either way, as interrupts need it; DTR (0x01) and RTS (0x02) make up the
    // difference to 0x0B.
    EXPECT_EQ(pc::In(0x3F8 + pc::UartMcr), c.Up ? 0x0B : 0x08);
  }
}

TEST_F(UartDriverTest, DonePortWithDefaultOptionsRestoresTheUartAndDropsTheLines) {
  MemoryLine& com1 = AttachLine(0x3F8, 4, pc::UartType::U16550A);
  WriteDivisor(0x3F8, 48);
  pc::Out(0x3F8 + pc::UartLcr, 0x1B);
  pc::Out(0x3F8 + pc::UartMcr, 0x03);
  pc::SetIntVec(0x0C, EarlierHandler);
  size_t heapBefore = pc::HeapFreeBytes();
  PortRef port = nullptr;
  OpenPort(port, 0, 19200, 0, 8, 1, 100, 100, DefaultOptions);
  // Switched on behind the open port's back by address, so closing has a FIFO to turn off.
  SetFifo(0x3F8, true, 14);
  ASSERT_EQ(PortStatus, 0);
  // A leftover status that a successful close must overwrite with 0.
  PortStatus = 77;
  DonePort(port);
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PortSlots[1], nullptr);
  EXPECT_FALSE(EntryInUse[1]);
  EXPECT_EQ(pc::HeapFreeBytes(), heapBefore);
  EXPECT_EQ(pc::GetIntVec(0x0C), EarlierHandler);
  EXPECT_EQ(ReadDivisor(0x3F8), 48);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartLcr), 0x1B);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartIer), 0);
  EXPECT_EQ(pc::In(0x3F8 + pc::UartIir) & 0xC0, 0);  // the FIFO off again, as found
  // MCR was found as 0x03 but ends as 0: under the default options the modem lines are dropped,
  // not restored like the divisor and LCR.
  EXPECT_EQ(pc::In(0x3F8 + pc::UartMcr), 0);
  EXPECT_FALSE(com1.Dtr);
  EXPECT_EQ(pc::In(0x21) & 0x10, 0x10);
}

TEST_F(UartDriverTest, DonePortAfterTheDoorsClearOptionsKeepsDtrAndRtsUp) {
  MemoryLine& com1 = AttachLine();
  pc::SetIntVec(0x0C, EarlierHandler);
  PortRef port = nullptr;
  Driver.InitPort(port, 0, 1000, 1000);
  SetLine(port, 19200, 0, 8, 1);
  // Without these option bits closing leaves both the modem lines and the line settings as the
  // port last had them.
  ClearOptions(port, 0x30);
  SetDTR(port, true);
  SetRTS(port, true);
  DonePort(port);
  EXPECT_EQ(port, nullptr);
  // 0x0B while open, less OUT2 (0x08), leaves DTR and RTS.
  EXPECT_EQ(pc::In(0x3F8 + pc::UartMcr), 0x03);  // only OUT2 went off
  EXPECT_TRUE(com1.Dtr);
  EXPECT_TRUE(com1.Rts);
  EXPECT_EQ(ReadDivisor(0x3F8), 6);  // not restored
  // The vector goes back whatever the options, or later interrupts would still enter the driver.
  EXPECT_EQ(pc::GetIntVec(0x0C), EarlierHandler);
}

TEST_F(UartDriverTest, DonePortOfAnEmptyReferenceOnlyClearsTheStatus) {
  PortRef port = nullptr;
  PortStatus = 8906;
  DonePort(port);
  EXPECT_EQ(PortStatus, 0);
}

// Kept outside the function because the program body takes no arguments and the test looks at them
// after it has ended.
PortRef programPorts[2];
// Ends without any DonePort, which leaves the closing to the exit procedures.
void OpenTwoPortsAndEnd() {
  InitPort(programPorts[0], 0, 100, 100);
  InitPort(programPorts[1], 1, 100, 100);
  pc::Halt(0);
}

TEST_F(UartDriverTest, TheProgramsEndClosesEveryPortStillOpen) {
  MemoryLine& com1 = AttachLine(0x3F8, 4);
  MemoryLine& com2 = AttachLine(0x2F8, 3);
  pc::Out(0x3F8 + pc::UartMcr, 0x03);
  pc::Out(0x2F8 + pc::UartMcr, 0x03);
  size_t heapBefore = pc::HeapFreeBytes();
  EXPECT_EQ(pc::testing::RunToEnd(OpenTwoPortsAndEnd), 0);
  // Shows that the second open worked. The ports are closed through the slot table, so this
  // variable keeps its old value and must not be followed any more.
  ASSERT_NE(programPorts[1], nullptr);
  for (PortRef slot : PortSlots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(pc::HeapFreeBytes(), heapBefore);
  EXPECT_EQ(pc::GetIntVec(0x0C), pc::DefaultInterruptHandler);
  EXPECT_EQ(pc::GetIntVec(0x0B), pc::DefaultInterruptHandler);
  EXPECT_FALSE(com1.Dtr);  // the default options drop the lines
  EXPECT_FALSE(com2.Dtr);
  // Both exit procedures have unchained themselves, back to the empty chain.
  EXPECT_EQ(pc::ExitProc, nullptr);
}

}  // namespace
