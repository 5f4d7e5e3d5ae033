#include "pc/uart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/test_machine.h"

namespace {

using pc::In;
using pc::Out;
using pc::TakeHostEvents;
using pc::UartType;
using pc::testing::FakeNowMicros;
using pc::testing::MemoryLine;

constexpr uint16_t Base = 0x3F8;
constexpr uint8_t Irq = 4;
constexpr uint8_t Vector = 0x0C;
constexpr uint16_t Data = Base, Ier = Base + 1, Iir = Base + 2, Fcr = Base + 2, Lcr = Base + 3, Mcr = Base + 4,
                   Lsr = Base + 5, Msr = Base + 6, Scratch = Base + 7;

MemoryLine& Attach(UartType type, int writeFd = -1) {
  pc::testing::BootTestMachine();
  MemoryLine& line = pc::testing::NewMemoryLine();
  line.WriteFd = writeFd;
  pc::AttachUart(Base, Irq, type, pc::testing::LineOf(line));
  return line;
}

// Requests on IRQ 4 are counted; the handler only acknowledges the controller
// and leaves every cause in the UART to the test.
int Interrupts;
void CountingHandler() {
  Interrupts++;
  Out(0x20, 0x20);
}
void HookIrq() {
  Interrupts = 0;
  pc::SetIntVec(Vector, CountingHandler);
  Out(0x21, In(0x21) & ~(1 << Irq));
}

// The serial driver's probe of a base address: 0 nothing there, 1 8250B,
// 2 8250A/16450, 3 16550, 4 16550A.
// What a probe tells the types apart by: the 8250B has no scratch register
// (it reads FFh), and IIR's top two bits after FCR=C1h read 00 on a 16450,
// 10 on a 16550 and 11 on a 16550A. Turning the FIFO off again leaves IIR
// at 01h (no interrupt pending).
TEST(Uart, ScratchAndFifoBitsTellEachType) {
  const struct {
    UartType Type;
    bool ScratchKept;
    uint8_t IirTopBits;
  } cases[] = {{UartType::U8250B, false, 0x00},
               {UartType::U16450, true, 0x00},
               {UartType::U16550, true, 0x80},
               {UartType::U16550A, true, 0xC0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    Attach(c.Type);
    Out(Scratch, 0x5A);
    EXPECT_EQ(In(Scratch), c.ScratchKept ? 0x5A : 0xFF);
    EXPECT_EQ(In(Iir) & 0xC0, 0x00);
    Out(Fcr, 0xC1);  // FIFO on, trigger level 14
    EXPECT_EQ(In(Iir) & 0xC0, c.IirTopBits);
    Out(Fcr, 0x00);
    EXPECT_EQ(In(Iir), 0x01);
    EXPECT_EQ(In(0x2F8 + 7), 0xFF);  // nothing there: every register reads FFh
  }
}

TEST(Uart, DivisorLatchAndFrameReachTheLine) {
  MemoryLine& line = Attach(UartType::U16450);
  Out(Lcr, 0x83);
  Out(Data, 0x30);
  Out(Ier, 0x00);
  EXPECT_EQ(line.FrameChanges, 0);  // nothing shown while the latch is open
  EXPECT_EQ(In(Data), 0x30);
  EXPECT_EQ(In(Ier), 0x00);
  Out(Lcr, 0x1B);
  EXPECT_EQ(line.Baud, 2400);
  EXPECT_EQ(line.Lcr, 0x1B);

  // With the latch closed the same offsets are the data and IER registers.
  Out(Ier, 0xFF);
  EXPECT_EQ(In(Ier), 0x0F);
  Out(Data, 'A');
  TakeHostEvents();
  EXPECT_EQ(line.Sent, "A");
  Out(Lcr, 0x9B);
  EXPECT_EQ(In(Data), 0x30);
  EXPECT_EQ(In(Ier), 0x00);
  Out(Lcr, 0x1B);
  EXPECT_EQ(line.FrameChanges, 1);  // unchanged frame: the line is not told again

  Out(Lcr, 0x80);
  Out(Data, 0x00);
  Out(Lcr, 0x03);
  EXPECT_EQ(line.Baud, 0);
  EXPECT_EQ(line.Lcr, 0x03);

  Out(Lcr, 0x43);
  Out(Lcr, 0x43);
  EXPECT_EQ(line.Breaks, 1);
  EXPECT_EQ(line.FrameChanges, 2);  // the break bit is not part of the frame
  EXPECT_EQ(In(Lcr), 0x43);
}

TEST(Uart, InterruptCausesComeInPriorityAndEachClearsItsOwnWay) {
  Attach(UartType::U16450);
  Out(Mcr, 0x10);  // loop-back, so that the test can make an overrun
  In(Msr);
  Out(Ier, 0x0F);  // THR is empty: the holding-empty cause comes up at once
  Out(Mcr, 0x11);  // DTR is looped to DSR: a modem-status cause
  Out(Data, 'a');
  Out(Data, 'b');  // arrives before 'a' was read: an overrun

  EXPECT_EQ(In(Iir), 0x06);
  EXPECT_EQ(In(Lsr), 0x63);  // data ready, overrun, THRE, TEMT
  EXPECT_EQ(In(Iir), 0x04);
  EXPECT_EQ(In(Data), 'b');  // without a FIFO the new byte replaced the unread one
  EXPECT_EQ(In(Iir), 0x02);
  EXPECT_EQ(In(Iir), 0x00);  // reading IIR cleared the holding-empty cause
  EXPECT_EQ(In(Msr), 0x22);  // DSR, DSR changed
  EXPECT_EQ(In(Iir), 0x01);
  EXPECT_EQ(In(Lsr), 0x60);
}

TEST(Uart, ARequestNeedsARisingEdgeWhichTheIerRewriteMakes) {
  MemoryLine& line = Attach(UartType::U16550A);
  HookIrq();
  Out(Ier, 0x01);
  pc::testing::Type(line, "xy");
  TakeHostEvents();
  EXPECT_EQ(In(Iir), 0x04);
  EXPECT_EQ(Interrupts, 0);  // OUT2 off: the interrupt line is not on the bus
  Out(Mcr, 0x08);
  EXPECT_EQ(Interrupts, 1);

  // The cause stays (nobody reads RBR), so the line stays high: no new request.
  for (int i = 0; i < 5; i++) TakeHostEvents();
  EXPECT_EQ(Interrupts, 1);
  Out(Ier, 0x00);
  Out(Ier, 0x01);
  EXPECT_EQ(Interrupts, 2);

  // Reading the byte drops the line; the next byte raises it again.
  EXPECT_EQ(In(Data), 'x');
  TakeHostEvents();
  EXPECT_EQ(Interrupts, 3);
  EXPECT_EQ(In(Data), 'y');
}

TEST(Uart, FifoRaisesReceivedDataAtTheTriggerAndATimeOutBelowIt) {
  MemoryLine& line = Attach(UartType::U16550A);
  Out(Ier, 0x01);
  const struct {
    uint8_t Fcr;
    int Trigger;
  } cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Trigger);
    Out(Fcr, c.Fcr | 0x06);
    pc::testing::Type(line, std::string(c.Trigger - 1, 'a'));
    TakeHostEvents();
    if (c.Trigger > 1) {
      EXPECT_EQ(In(Iir), 0xC1);
    }
    TakeHostEvents();  // nothing more from the line: the character time-out
    EXPECT_EQ(In(Iir), c.Trigger > 1 ? 0xCC : 0xC1);
    pc::testing::Type(line, "z");
    TakeHostEvents();
    EXPECT_EQ(In(Iir), 0xC4);
    EXPECT_EQ(In(Data), c.Trigger > 1 ? 'a' : 'z');
    EXPECT_EQ(In(Iir), 0xC1);  // below the trigger, and the read cleared the time-out
    Out(Fcr, c.Fcr | 0x02);
    EXPECT_EQ(In(Lsr) & 0x01, 0);
  }
}

// FCR's clear bits act only in a write that also sets bit 0; a write
// without it leaves a FIFO that is off alone.
TEST(Uart, FifoClearBitsActOnlyWithTheEnableBit) {
  const struct {
    uint8_t Fcr;
    bool Kept;
  } cases[] = {{0x02, true}, {0x06, true}, {0xC2, true}, {0x03, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Fcr));
    MemoryLine& line = Attach(UartType::U16550);
    pc::testing::Type(line, "k");
    TakeHostEvents();
    Out(Fcr, c.Fcr);
    EXPECT_EQ(In(Lsr) & 0x01, c.Kept ? 0x01 : 0x00);
    EXPECT_EQ(In(Data), c.Kept ? 'k' : 0);
  }
}

TEST(Uart, OnlyFreeReceiveSpaceIsFilledSoNoOverrunIsMadeUp) {
  MemoryLine& line = Attach(UartType::U16550A);
  pc::testing::Type(line, "abc");
  TakeHostEvents();
  TakeHostEvents();
  EXPECT_EQ(In(Lsr), 0x61);  // data ready, no overrun
  EXPECT_EQ(line.Incoming, "bc");
  EXPECT_EQ(In(Data), 'a');
  TakeHostEvents();
  EXPECT_EQ(In(Data), 'b');

  Out(Fcr, 0x01);  // sixteen bytes of room
  const std::string typed = "ABCDEFGHIJKLMNOPQRST";
  pc::testing::Type(line, typed);
  TakeHostEvents();
  TakeHostEvents();
  EXPECT_EQ(line.Incoming, typed.substr(15));
  EXPECT_EQ(In(Lsr), 0x61);
  std::string received;
  for (int i = 0; i < 16; i++) received += static_cast<char>(In(Data));
  EXPECT_EQ(received, "c" + typed.substr(0, 15));
}

TEST(Uart, ABurstWrittenToThrReachesTheLineInOneWriteAtTheNextHostPoll) {
  MemoryLine& line = Attach(UartType::U16450);
  std::string burst;
  for (int i = 0; i < 3000; i++) burst += static_cast<char>('a' + i % 26);
  TakeHostEvents();
  for (char c : burst) {
    pc::NoteActivity();  // a busy program: no host poll falls inside the burst
    Out(Data, c);
    ASSERT_EQ(In(Lsr) & 0x60, 0x60);  // THR and the shift register are empty at once
  }
  EXPECT_EQ(line.Writes, 0);
  TakeHostEvents();
  EXPECT_EQ(line.Sent, burst);
  EXPECT_EQ(line.Writes, 1);
}

// The wire buffer goes out before an idle machine waits; the line's
// descriptor is watched only after the line has refused bytes, so an idle
// UART never ends the wait early.
TEST(Uart, WaitingBytesGoOutBeforeTheMachineBlocksAndAnIdleLineIsNotWatched) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);  // its write end is always writable
  const struct {
    const char* What;
    std::string Bytes;
    bool RefusedFirst;
    bool TimePasses;
  } cases[] = {
      {"nothing waits: the wait lasts until the tick", "", false, true},
      {"bytes wait: they go out, then the wait lasts until the tick", "hello", false, true},
      {"the line refused them: its room ends the wait", "hello", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryLine& line = Attach(UartType::U16450, pipeFds[1]);
    TakeHostEvents();
    if (c.RefusedFirst) StopAccepting(line);
    for (char ch : c.Bytes) Out(Data, ch);
    if (c.RefusedFirst) {
      TakeHostEvents();
      ResumeAccepting(line);
    }
    const int64_t start = FakeNowMicros();
    for (int i = 0; i < 1000 && FakeNowMicros() == start && (c.Bytes.empty() || line.Sent != c.Bytes); i++)
      pc::Service();
    EXPECT_EQ(line.Sent, c.Bytes);
    if (!c.Bytes.empty()) {
      EXPECT_EQ(line.LastWriteAt, start);
    }
    EXPECT_EQ(FakeNowMicros() != start, c.TimePasses);
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// A byte written just before a delay (a loading banner's dot) goes out
// within the delay's one wait: the write needs no wake-up of its own.
TEST(Uart, AByteWrittenBeforeADelayCostsNoWaitOfItsOwn) {
  MemoryLine& line = Attach(UartType::U16550A);
  TakeHostEvents();
  const int waits = pc::testing::FakeWaits();
  const int64_t start = FakeNowMicros();
  Out(Data, '.');
  pc::WaitUntil(start + 60000);
  EXPECT_EQ(line.Sent, ".");
  EXPECT_EQ(line.LastWriteAt, start);
  EXPECT_EQ(pc::testing::FakeWaits() - waits, 1);
  EXPECT_EQ(FakeNowMicros(), start + 60000);
}

// A real clock can move between two reads: one that moves a microsecond at
// every read, and jumps over its waits.
int64_t movingNow;
int movingWaits;
int64_t MovingNow() { return ++movingNow; }
int MovingWait(pollfd*, int, int64_t timeoutMicros) {
  ++movingWaits;
  movingNow += std::max<int64_t>(timeoutMicros, 0);
  return 0;
}

MemoryLine& AttachOnAMovingClock() {
  movingNow = 0;
  movingWaits = 0;
  pc::MachineConfig config;
  config.Clock = {MovingNow, MovingWait};
  config.StartSecondsOfDay = 12 * 3600;
  pc::Boot(config);
  MemoryLine& line = pc::testing::NewMemoryLine();
  pc::AttachUart(Base, Irq, UartType::U16550A, pc::testing::LineOf(line));
  TakeHostEvents();
  return line;
}

// The bytes a line holds are due at once, at the time their deadline was
// asked; a clock read after it is later. Before a delay they still go out
// within its one wait, and an idle call after a change still writes them
// before it returns.
TEST(Uart, WaitingBytesAreDueAtOnceOnAClockThatMovesBetweenReads) {
  MemoryLine& line = AttachOnAMovingClock();
  int waits = movingWaits;
  Out(Data, '.');
  pc::WaitUntil(pc::HostNow() + 60000);
  EXPECT_EQ(line.Sent, ".");
  EXPECT_EQ(movingWaits - waits, 1);

  Out(Data, 'k');  // the echo of a key the program has just taken
  pc::NoteActivity();
  pc::ReleaseTimeSlice(1);
  EXPECT_EQ(line.Sent, ".k");
}

TEST(Uart, WhatWasSentReachesTheLineBeforeABreakAFrameChangeOrAModemOutput) {
  const struct {
    const char* What;
    uint16_t Port;
    uint8_t Value;
  } changes[] = {{"break", Lcr, 0x43}, {"frame", Lcr, 0x07}, {"DTR", Mcr, 0x01}};
  for (const auto& c : changes) {
    SCOPED_TRACE(c.What);
    MemoryLine& line = Attach(UartType::U16450);
    Out(Lcr, 0x03);  // the frame shown, so that only the change under test acts
    TakeHostEvents();
    Out(Data, 'A');
    EXPECT_EQ(line.Sent, "");
    Out(c.Port, c.Value);
    EXPECT_EQ(line.Sent, "A");
  }
}

// The wire buffer keeps what the line refuses; once it is full, THR holds.
TEST(Uart, TransmitterHoldsWhatTheLineRefusesUntilItReadsOrHangsUp) {
  MemoryLine& line = Attach(UartType::U16450);
  const std::string earlier(pc::LineBufferBytes, 'w');
  Out(Ier, 0x02);
  EXPECT_EQ(In(Iir), 0x02);
  StopAccepting(line);
  for (char c : earlier) Out(Data, c);
  EXPECT_EQ(In(Lsr) & 0x60, 0x60);
  EXPECT_EQ(In(Iir), 0x02);
  Out(Data, 'A');
  EXPECT_EQ(In(Iir), 0x01);  // the THR write cleared the holding-empty cause
  for (int i = 0; i < 3; i++) {
    TakeHostEvents();
    EXPECT_EQ(In(Lsr) & 0x60, 0);
  }
  EXPECT_EQ(line.Sent, "");

  ResumeAccepting(line);
  const int writes = line.Writes;
  TakeHostEvents();
  EXPECT_EQ(line.Sent, earlier);
  EXPECT_EQ(line.Writes, writes + 1);
  EXPECT_EQ(In(Lsr) & 0x60, 0x60);  // the held byte followed into the buffer
  EXPECT_EQ(In(Iir), 0x02);
  TakeHostEvents();
  EXPECT_EQ(line.Sent, earlier + "A");

  line.Sent.clear();
  StopAccepting(line);
  for (char c : earlier) Out(Data, c);
  Out(Data, 'B');
  TakeHostEvents();
  EXPECT_EQ(In(Lsr) & 0x60, 0);
  HangUp(line);
  TakeHostEvents();
  EXPECT_EQ(In(Lsr) & 0x60, 0x60);  // no carrier: the buffer and the held byte are dropped at once
  ResumeAccepting(line);
  TakeHostEvents();
  EXPECT_EQ(line.Sent, "");  // and never come back
  Out(Data, 'C');
  EXPECT_EQ(In(Lsr) & 0x60, 0x60);  // later bytes complete at once
  EXPECT_EQ(In(Msr), 0x38);  // DSR and CTS up, DCD changed
}

TEST(Uart, TransmitFifoPassesHeldBytesOnInOrder) {
  MemoryLine& line = Attach(UartType::U16550A);
  Out(Fcr, 0x01);
  StallTransmitter(line, Base);
  for (char c : std::string("0123456789")) Out(Data, c);
  EXPECT_EQ(In(Lsr) & 0x60, 0);
  line.WriteRoom = 6;  // the far end takes six earlier bytes: room for six held ones
  TakeHostEvents();
  EXPECT_EQ(In(Lsr) & 0x60, 0);
  for (char c : std::string("abcdefghij")) Out(Data, c);  // fourteen held, around the ring's end
  ResumeAccepting(line);
  TakeHostEvents();
  TakeHostEvents();
  EXPECT_EQ(line.Sent, "0123456789abcdefghij");
  EXPECT_EQ(In(Lsr) & 0x60, 0x60);
}

TEST(Uart, ModemStatusDeltasAccumulateUntilReadAndRiCountsOnlyItsEnd) {
  MemoryLine& line = Attach(UartType::U16550A);
  EXPECT_EQ(In(Msr), 0xB0);  // DCD, DSR, CTS; no deltas at power-on
  HookIrq();
  Out(Ier, 0x08);
  Out(Mcr, 0x08);
  const struct {
    const char* What;
    std::function<void(MemoryLine&)> Change;
    uint8_t Msr;
  } steps[] = {
      {"CTS drops", [](MemoryLine& l) { SetInputs(l, pc::LineCts, false); }, 0xA1},
      {"RI starts", [](MemoryLine& l) { SetInputs(l, pc::LineRi, true); }, 0xE0},
      {"RI ends", [](MemoryLine& l) { SetInputs(l, pc::LineRi, false); }, 0xA4},
      {"DSR drops and returns",
       [](MemoryLine& l) {
         SetInputs(l, pc::LineDsr, false);
         TakeHostEvents();
         SetInputs(l, pc::LineDsr, true);
       },
       0xA2},
      {"DCD drops", [](MemoryLine& l) { HangUp(l); }, 0x28},
  };
  int requests = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.What);
    s.Change(line);
    TakeHostEvents();
    bool delta = s.Msr & 0x0F;
    requests += delta;
    EXPECT_EQ(In(Iir), delta ? 0x00 : 0x01);
    EXPECT_EQ(Interrupts, requests);
    EXPECT_EQ(In(Msr), s.Msr);
    EXPECT_EQ(In(Iir), 0x01);
    EXPECT_EQ(In(Msr), s.Msr & 0xF0);
  }
}

TEST(Uart, LoopBackFeedsOutputsToInputsAndLeavesTheLineAlone) {
  MemoryLine& line = Attach(UartType::U16450);
  Out(Mcr, 0x03);
  EXPECT_TRUE(line.Dtr && line.Rts);
  const struct {
    uint8_t Mcr, Msr;
  } loops[] = {{0x01, 0x20}, {0x02, 0x10}, {0x04, 0x40}, {0x08, 0x80}, {0x0F, 0xF0}};
  for (const auto& l : loops) {
    Out(Mcr, 0x10 | l.Mcr);
    EXPECT_EQ(In(Msr) & 0xF0, l.Msr) << "MCR " << int(l.Mcr);
  }
  EXPECT_FALSE(line.Dtr || line.Rts);  // the outputs are held inactive

  HookIrq();
  Out(Ier, 0x01);
  pc::testing::Type(line, "q");
  Out(Data, 'L');
  Out(Lcr, 0x43);
  TakeHostEvents();
  EXPECT_EQ(In(Iir), 0x04);
  EXPECT_EQ(Interrupts, 0);  // OUT2 does not reach the bus in loop-back
  EXPECT_EQ(In(Data), 'L');
  EXPECT_EQ(line.Sent, "");
  EXPECT_EQ(line.Incoming, "q");
  EXPECT_EQ(line.Breaks, 0);

  Out(Lcr, 0x03);
  Out(Mcr, 0x0B);
  EXPECT_TRUE(line.Dtr && line.Rts);
  TakeHostEvents();
  EXPECT_EQ(In(Msr) & 0xF0, 0xB0);  // the line's inputs again
  EXPECT_EQ(In(Data), 'q');
}

TEST(Uart, DetachUnmapsThePortsAndClosesTheLines) {
  MemoryLine& first = Attach(UartType::U16550A);
  MemoryLine& second = pc::testing::NewMemoryLine();
  pc::AttachUart(0x2F8, 3, UartType::U16450, pc::testing::LineOf(second));
  TakeHostEvents();
  Out(Data, 'w');
  pc::DetachAllUarts();
  EXPECT_TRUE(first.Closed && second.Closed);
  EXPECT_EQ(first.Sent, "w");  // what was on the wire went out before the close
  EXPECT_EQ(In(Lsr), 0xFF);
  EXPECT_EQ(In(0x2FD), 0xFF);
  pc::testing::Type(first, "x");
  TakeHostEvents();  // no source is left to take it
  EXPECT_EQ(first.Incoming, "x");
}

// A line that takes nothing at the end of a run gets one wait of 100 ms on
// the machine's clock (the fake clock here), then it is closed.
TEST(Uart, DetachWaitsOnceOnTheMachineClockForALineThatTakesNothing) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
  const std::string block(4096, 'f');
  while (write(pipeFds[1], block.data(), block.size()) > 0) {
  }  // its write end never becomes writable
  MemoryLine& line = Attach(UartType::U16450, pipeFds[1]);
  StopAccepting(line);
  Out(Data, 'w');
  const int64_t start = FakeNowMicros();
  pc::DetachAllUarts();
  EXPECT_TRUE(line.Closed);
  EXPECT_EQ(line.Sent, "");
  EXPECT_EQ(FakeNowMicros() - start, 100000);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
