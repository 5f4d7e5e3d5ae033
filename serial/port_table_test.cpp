// The driver table before a driver is installed, the exit procedure, the
// error report and the small utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "pc/heap.h"
#include "pc/program.h"
#include "pc/testing/test_machine.h"
#include "serial/port.h"

namespace {

// Exercises the driver table while no driver is installed, together with the exit chain and the
// helpers. The fixture boots a machine, empties the exit chain and runs InitPortTable, so the
// table holds stubs and the slots are empty when a test body starts. The exit test does this
// set-up itself, because it needs an earlier procedure in the chain before InitPortTable saves it.
// The fake callbacks note their arguments in namespace variables, which the fixture does not
// reset.
class PortTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::BootTestMachine();
    // InitPortTable saves the current procedure as its predecessor, so the chain must be emptied
    // first.
    pc::ExitProc = nullptr;
    InitPortTable();
  }
};

TEST_F(PortTableTest, EveryStubReportsNoDriverAndLeavesPortAndArgumentsAlone) {
  PortRecord record{};
  record.Base = 0x3F8;
  record.InCount = 3;
  // Taken before the first call, so a stub that writes any field shows up in the memcmp below.
  PortRecord before = record;
  PortRef port = &record;
  int32_t baud = 7;
  uint8_t b1 = 1, b2 = 2, b3 = 3, ch = 0x42;
  bool dtr = true, rts = false;
  uint16_t w1 = 11, w2 = 12, w3 = 13, w4 = 14;
  UartRegisters regs{9, 9, 9, 9, 9, 9, nullptr};
  // The lambdas capture by reference, so a stub that wrote to an out-argument would change the
  // locals checked after the loop.
  const std::vector<std::function<void()>> calls = {
      [&] { Driver.OpenPort(port, 0, 2400, 0, 8, 1, 100, 100, DefaultOptions); },
      [&] { Driver.InitPort(port, 0, 100, 100); },
      [&] { Driver.DonePort(port); },
      [&] { Driver.SetLine(port, 2400, 0, 8, 1); },
      [&] { Driver.GetLine(port, baud, b1, b2, b3, true); },
      [&] { Driver.SetModemLines(port, true, true); },
      [&] { Driver.GetModemLines(port, dtr, rts); },
      [&] { Driver.GetChar(port, ch); },
      [&] { Driver.PeekChar(port, ch, 1); },
      [&] { Driver.PutChar(port, 'A'); },
      [&] { Driver.StartTransmit(port); },
      [&] { EXPECT_FALSE(Driver.CharReady(port)); },
      [&] { EXPECT_FALSE(Driver.TransmitReady(port)); },
      [&] { Driver.SendBreak(port); },
      [&] { Driver.ActivatePort(port, true); },
      [&] { Driver.DeactivatePort(port, true); },
      [&] { Driver.SaveUart(port, regs); },
      [&] { Driver.RestoreUart(port, regs); },
      [&] { EXPECT_EQ(Driver.LineStatus(port), 0); },
      [&] { EXPECT_EQ(Driver.ModemStatus(port), 0); },
      [&] { Driver.SetHardwareFlow(port, true, 100, 50, 0x08); },
      [&] { EXPECT_EQ(Driver.HardwareFlowState(port), 0); },
      [&] { Driver.SetSoftwareFlow(port, true, 100, 50, 0x01); },
      [&] { EXPECT_EQ(Driver.SoftwareFlowState(port), 0); },
      [&] { Driver.SetFlowChars(port, 1, 2, true); },
      [&] { Driver.BufferStatus(port, w1, w2, w3, w4); },
      [&] { Driver.FlushBuffers(port, true, true); },
      [&] { Driver.SetPortDefaults(0, 0x100, 5, 0x0D); },
  };
  ASSERT_EQ(calls.size(), 28u);  // every entry but ReportError
  for (size_t i = 0; i < calls.size(); ++i) {
    // Each stub leaves the same code behind, so without this reset a stub that set nothing would
    // pass on its predecessor's status.
    PortStatus = 0;
    calls[i]();
    EXPECT_EQ(PortStatus, StatusNoDriver) << "entry call " << i;
  }
  // OpenPort, InitPort and DonePort take the port by reference; the stubs must not empty it.
  EXPECT_EQ(port, &record);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  EXPECT_EQ(baud, 7);
  // The sums stand for the starting values: 1 + 2 + 3 = 6 here, and 11 + 12 + 13 + 14 = 50 for the
  // words.
  EXPECT_EQ(b1 + b2 + b3, 6);
  EXPECT_EQ(ch, 0x42);
  EXPECT_TRUE(dtr);
  EXPECT_FALSE(rts);
  EXPECT_EQ(w1 + w2 + w3 + w4, 50);
  EXPECT_EQ(regs.Ier, 9);
}

TEST_F(PortTableTest, ReportErrorEntryWorksWithoutDriver) {
  PortRecord record{};
  // ReportError calls whatever ErrorProc differs from NoErrorProc, so the field must be set even
  // when no callback is wanted.
  record.ErrorProc = NoErrorProc;
  Driver.ReportError(&record, 12921);
  EXPECT_EQ(PortStatus, 12921);
}

uint16_t seenCode;
void* seenData;
void RecordError(void* data, uint16_t& code) {
  seenData = data;
  seenCode = code;
  code = 1;  // the change stays with the procedure
}

TEST_F(PortTableTest, ReportErrorCallsAnInstalledErrorProcWithTheCode) {
  PortRecord record{};
  int data;
  record.ErrorProc = RecordError;
  record.ErrorData = &data;
  ReportError(&record, 12901);
  // PortStatus is stored before the callback runs, and the callback gets a reference to
  // ReportError's own parameter, so writing 1 there does not reach it.
  EXPECT_EQ(PortStatus, 12901);
  EXPECT_EQ(seenCode, 12901);
  EXPECT_EQ(seenData, &data);
}

std::vector<int> closedSlots;
// Indexed by slot number like PortSlots, so element 0 stays unused.
PortRecord fakeRecords[PortSlotCount + 1];
// Empties the reference it is given, as DonePort does; the exit procedure passes the slot itself,
// so this clears the table entry.
void RecordClose(PortRef& port) {
  closedSlots.push_back(port->SlotIndex);
  port = nullptr;
}
// The -1 cannot be mistaken for a slot, since slots count from 1.
void EarlierExitProc() { closedSlots.push_back(-1); }

TEST(PortTableExit, ExitProcedureUnchainsThenClosesListedPortsInSlotOrder) {
  pc::testing::BootTestMachine();
  pc::ExitProc = EarlierExitProc;
  InitPortTable();
  ASSERT_NE(pc::ExitProc, EarlierExitProc);
  // Filled out of order, so that 2, 17, 36 in the result proves a scan by slot number and not by
  // time of opening.
  for (int slot : {36, 2, 17}) {
    fakeRecords[slot].SlotIndex = slot;
    fakeRecords[slot].CloseProc = RecordClose;
    PortSlots[slot] = &fakeRecords[slot];
  }
  // Kept in a local because the procedure puts its predecessor back into pc::ExitProc as it runs.
  pc::ExitProcedure exitProc = pc::ExitProc;
  exitProc();
  EXPECT_EQ(pc::ExitProc, EarlierExitProc);
  EXPECT_EQ(closedSlots, (std::vector<int>{2, 17, 36}));
  for (PortRef slot : PortSlots) EXPECT_EQ(slot, nullptr);
  // Run by RunProgram at program end: the earlier procedure runs after it.
  closedSlots.clear();
  // The direct call above unhooked the procedure, so it is hooked again to run as part of a real
  // program end.
  pc::ExitProc = exitProc;
  pc::testing::RunToEnd([] {});
  EXPECT_EQ(closedSlots, (std::vector<int>{-1}));  // no port left to close
}

TEST_F(PortTableTest, AllocBlockAndFreeBlockKeepTheHeapBudget) {
  pc::MachineConfig config;
  // With a budget of 100 bytes, a request for 101 fails by one byte and a request for 100 takes
  // everything.
  config.HeapBytes = 100;
  pc::testing::BootTestMachine(config);
  void* p = nullptr;
  EXPECT_FALSE(AllocBlock(p, 101));
  EXPECT_EQ(p, nullptr);
  ASSERT_TRUE(AllocBlock(p, 100));
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(pc::HeapFreeBytes(), 0u);
  FreeBlock(p, 100);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(pc::HeapFreeBytes(), 100u);
  FreeBlock(p, 100);  // an empty pointer is left alone
  EXPECT_EQ(pc::HeapFreeBytes(), 100u);
}

TEST(PortTableUtility, InRangeIsInclusiveAndUnsigned) {
  struct Case {
    uint16_t Value, Min, Max;
    bool Expected;
  };
  // The range 10..65521 is the one InitPort allows for ring sizes. Its upper end would be -15 as a
  // signed 16-bit number, so a signed comparison would fail these cases.
  for (const Case& c : {Case{10, 10, 10, true}, Case{9, 10, 65521, false}, Case{65522, 10, 65521, false},
                        Case{65521, 10, 65521, true}, Case{0, 0, 65535, true}, Case{65535, 0, 65534, false}})
    EXPECT_EQ(InRange(c.Value, c.Min, c.Max), c.Expected) << c.Value << " in " << c.Min << ".." << c.Max;
}

}  // namespace
