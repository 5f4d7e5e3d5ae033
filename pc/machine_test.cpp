/*
 * Drives the machine's service points under a fake host clock that moves only when the machine
 * waits or a test advances it, so a jump in time reveals a block and an unchanged time shows there
 * was none. Each test boots a fresh machine before it adds sources or reads the time. PipeSource
 * stands in for a host line: a test writes to one end of a pipe, and PipeTake, called from the
 * machine's polls, records the bytes and the fake time at which they came.
 */
#include "pc/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/cpu.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/testing/test_machine.h"
#include "pc/video.h"

namespace pc {
namespace {

using testing::FakeNowMicros;

bool AtTickBoundary(int64_t host) { return TicksAt(host) != TicksAt(host - 1); }

// Fifty quiet calls in a row lead to one block, and the tick that ends it restarts the count, so
// 5000 calls give far more than ten jumps, each crossing a single tick.
TEST(IdleRule, PollingForAKeyBlocksUntilEachNextTick) {
  testing::BootTestMachine();
  uint32_t start = ReadBiosTicks();
  int64_t previous = FakeNowMicros();
  int jumps = 0;
  for (int i = 0; i < 5000; ++i) {
    EXPECT_FALSE(KeyPressed());
    if (FakeNowMicros() != previous) {
      // Each block lasts exactly to the next tick, never past it.
      EXPECT_EQ(FakeNowMicros(), NextTickHostMicros(previous));
      previous = FakeNowMicros();
      ++jumps;
    }
  }
  EXPECT_GT(jumps, 10);
  EXPECT_TRUE(AtTickBoundary(FakeNowMicros()));
  EXPECT_EQ(ReadBiosTicks(), start + jumps);
}

TEST(IdleRule, ABusyMachineDoesNotBlock) {
  testing::BootTestMachine();
  for (int i = 0; i < 5000; ++i) {
    // The character alternates, so each store really changes the cell and the quiet count never
    // builds up to a block.
    StoreVideoWord(ColourSegment, 0, 0x0700 | (i & 1 ? 'a' : 'b'));
    KeyPressed();
  }
  EXPECT_EQ(FakeNowMicros(), 0);
}

TEST(IdleRule, AQueuedKeyIsTakenWithoutWaiting) {
  testing::BootTestMachine();
  for (int i = 0; i < 200; ++i) KeyPressed();
  int64_t idleSince = FakeNowMicros();
  testing::QueueText("k");
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(FakeNowMicros(), idleSince);
}

// The -1 values mean no deadline, nothing received yet and not yet taken at the deadline; both
// times keep their first value only.
struct PipeSource {
  int Fds[2];
  bool Watched = true;
  int64_t Deadline = -1;
  std::string Received;
  int64_t ReceivedAt = -1;
  int64_t TakenAtDeadline = -1;
};

short PipeEvents(void* context) { return static_cast<PipeSource*>(context)->Watched ? POLLIN : 0; }

bool PipeTake(void* context, short revents) {
  auto& p = *static_cast<PipeSource*>(context);
  if (p.Deadline >= 0 && FakeNowMicros() >= p.Deadline && p.TakenAtDeadline < 0) p.TakenAtDeadline = FakeNowMicros();
  // The pipe is in blocking mode, so reading without POLLIN could hang the test.
  if (!(revents & POLLIN)) return false;
  char buf[16];
  ssize_t n = read(p.Fds[0], buf, sizeof buf);
  if (n <= 0) return false;
  p.Received.append(buf, n);
  if (p.ReceivedAt < 0) p.ReceivedAt = FakeNowMicros();
  return true;
}

int64_t PipeDeadline(void* context) { return static_cast<PipeSource*>(context)->Deadline; }

void Attach(PipeSource& p) {
  ASSERT_EQ(pipe(p.Fds), 0);
  // The source keeps the address of p, so p must outlive every later service of this machine.
  AddHostSource({p.Fds[0], PipeEvents, PipeTake, &p, PipeDeadline});
}

TEST(IdleRule, AReadyDescriptorWakesTheMachineAtOnce) {
  testing::BootTestMachine();
  PipeSource p;
  Attach(p);
  for (int i = 0; i < 200; ++i) Service();
  int64_t idleSince = FakeNowMicros();
  EXPECT_GT(idleSince, 0);
  ASSERT_EQ(write(p.Fds[1], "hi", 2), 2);
  // The last block also polled, so the throttle holds off further polls at this same time; the
  // byte comes in when the quiet count next reaches its limit and the wait finds the pipe ready.
  for (int i = 0; i < 200 && p.Received.empty(); ++i) Service();
  EXPECT_EQ(p.Received, "hi");
  EXPECT_EQ(p.ReceivedAt, idleSince);
}

TEST(IdleRule, AnUnwatchedDescriptorIsNotPolled) {
  testing::BootTestMachine();
  PipeSource p;
  p.Watched = false;
  Attach(p);
  ASSERT_EQ(write(p.Fds[1], "x", 1), 1);
  for (int i = 0; i < 500; ++i) Service();
  EXPECT_EQ(p.Received, "");
  p.Watched = true;
  TakeHostEvents();
  EXPECT_EQ(p.Received, "x");
}

TEST(IdleRule, ASourceDeadlineEndsTheBlockEarly) {
  testing::BootTestMachine();
  PipeSource p;
  p.Deadline = 1234;  // before the first tick, 54925 us on
  Attach(p);
  // The deadline stays set after it passes, so later blocks wait zero time and the clock stays at
  // 1234.
  for (int i = 0; i < 200; ++i) Service();
  EXPECT_EQ(p.TakenAtDeadline, 1234);
}

TEST(IdleRule, WaitUntilEndsAtItsTimeExactly) {
  testing::BootTestMachine();
  // Ticks pass during this wait without ending it, as WaitUntil blocks straight to its own end.
  WaitUntil(200000);
  EXPECT_EQ(FakeNowMicros(), 200000);
  WaitUntil(100);  // already past
  EXPECT_EQ(FakeNowMicros(), 200000);
}

TEST(IdleRule, ServiceTakesHostEventsAtMostEveryMillisecond) {
  testing::BootTestMachine();
  PipeSource p;
  Attach(p);
  Service();  // the first poll
  ASSERT_EQ(write(p.Fds[1], "a", 1), 1);
  Service();
  EXPECT_EQ(p.Received, "");
  testing::AdvanceHostMicros(1000);
  Service();
  EXPECT_EQ(p.Received, "a");
}

TEST(IdleRule, AMachineRunningWithoutRestTellsTheClockOnceAndAgainWhenItRests) {
  testing::BootTestMachine();
  // Busy with port accesses for 30 ms of host time, never waiting.
  for (int i = 0; i < 60; ++i) {
    Out(0x2F8, 0);
    testing::AdvanceHostMicros(500);
  }
  // The notice comes at the first pass 20 ms after boot, and later passes do not repeat it.
  EXPECT_EQ(testing::RunsWithoutRestTold(), std::vector<bool>{true});
  WaitUntil(FakeNowMicros() + 500);  // too short a wait to count as rest
  EXPECT_EQ(testing::RunsWithoutRestTold(), std::vector<bool>{true});
  WaitUntil(FakeNowMicros() + 5000);
  EXPECT_EQ(testing::RunsWithoutRestTold(), (std::vector<bool>{true, false}));
}

bool handled;

TEST(IdleRule, AnInterruptRaisedByAHostEventIsDeliveredBeforeServiceReturns) {
  testing::BootTestMachine();
  static PipeSource p;
  ASSERT_EQ(pipe(p.Fds), 0);
  AddHostSource({p.Fds[0], PipeEvents,
                 [](void* context, short revents) {
                   bool took = PipeTake(context, revents);
                   if (took) SetIrqLine(4, true);
                   return took;
                 },
                 &p, nullptr});
  // IRQ 4 arrives at vector 08h + 4 = 0Ch.
  SetIntVec(0x0C, [] { handled = true; });
  Out(0x21, 0xE8);  // IRQ 4 unmasked
  for (int i = 0; i < 200; ++i) Service();
  ASSERT_EQ(write(p.Fds[1], "z", 1), 1);
  // The loop stops on the byte, not on the handler, so the handler must have run within the same
  // Service call that took the byte.
  for (int i = 0; i < 200 && p.Received.empty(); ++i) Service();
  ASSERT_EQ(p.Received, "z");
  EXPECT_TRUE(handled);
}

int draws;

TEST(ScreenObserver, CalledWhenTheScreenChangedAndAlwaysBeforeBlocking) {
  testing::BootTestMachine();
  ScreenObserver = [] { ++draws; };
  Service();
  EXPECT_EQ(draws, 1);  // the boot screen
  Write("a");
  Service();
  EXPECT_EQ(draws, 1);  // too soon after the last
  for (int i = 0; i < 200; ++i) Service();
  // A block draws a changed screen regardless of the 15 ms spacing that held back the previous
  // call.
  EXPECT_EQ(draws, 2);  // drawn before the first block
  testing::AdvanceHostMicros(20000);
  Write("b");
  Service();
  EXPECT_EQ(draws, 3);
  for (int i = 0; i < 500; ++i) Service();
  EXPECT_EQ(draws, 3);  // nothing changed
}

TEST(FakeClock, AWaitWithoutDeadlineAbortsInsteadOfHanging) {
  testing::BootTestMachine();
  EXPECT_DEATH(Config().Clock.Wait(nullptr, 0, -1), "no deadline");
}

}  // namespace
}  // namespace pc
