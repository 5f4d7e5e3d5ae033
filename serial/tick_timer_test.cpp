// Timers on the BIOS tick counter, also across midnight.
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/testing/test_machine.h"
#include "serial/tick_timer.h"

namespace {

// Moves the fake clock forward until the tick counter reads the value.
void AdvanceToTick(uint32_t tick) {
  // Steps of 1 ms are far shorter than a tick of about 55 ms, so no value is skipped; the step
  // limit ends the search for a value that never comes.
  for (int step = 0; step < 10000000 && pc::ReadBiosTicks() != tick; ++step) pc::testing::AdvanceHostMicros(1000);
  ASSERT_EQ(pc::ReadBiosTicks(), tick);
}

// The tick after TicksPerDay - 1 is 0, hence the modulo.
void NextTick() { AdvanceToTick((pc::ReadBiosTicks() + 1) % TicksPerDay); }

class TickTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::BootTestMachine();
    InitTickTimer();
  }
};

TEST_F(TickTimerTest, ZeroTicksExpiresAtTheNextTick) {
  // Starting right on a tick change leaves nearly a whole tick before the next one.
  NextTick();
  EventTimer timer;
  NewTimer(timer, 0);
  EXPECT_FALSE(TimerExpired(timer));
  NextTick();
  EXPECT_TRUE(TimerExpired(timer));
}

TEST_F(TickTimerTest, ExpiresOnceMoreThanItsTicksHavePassed) {
  EventTimer timer;
  NewTimer(timer, 3);
  uint32_t start = timer.StartTicks;
  // Here the counter equals ExpireTicks, which does not yet count as expired.
  AdvanceToTick(start + 3);
  EXPECT_FALSE(TimerExpired(timer));
  AdvanceToTick(start + 4);
  EXPECT_TRUE(TimerExpired(timer));
}

TEST_F(TickTimerTest, NegativeTicksHaveAlreadyExpired) {
  EventTimer timer;
  NewTimer(timer, -1);
  EXPECT_TRUE(TimerExpired(timer));
}

TEST_F(TickTimerTest, ALongerTimerIsCutToOneDay) {
  EventTimer timer;
  NewTimer(timer, TicksPerDay + 500);
  EXPECT_EQ(timer.ExpireTicks - timer.StartTicks, TicksPerDay);
}

TEST(TickTimerMidnight, ATimerSetBeforeMidnightExpiresAfterItsTicks) {
  pc::MachineConfig config;
  // Ten seconds are about 182 ticks, so the tick 40 before midnight is still ahead.
  config.StartSecondsOfDay = 86400 - 10;
  pc::testing::BootTestMachine(config);
  InitTickTimer();
  AdvanceToTick(TicksPerDay - 40);
  EventTimer timer;
  // ExpireTicks becomes TicksPerDay + 60. After midnight the day is added to the reading, so 60
  // only equals it and 61 exceeds it.
  NewTimer(timer, 100);
  AdvanceToTick(0);
  EXPECT_FALSE(TimerExpired(timer));
  AdvanceToTick(60);
  EXPECT_FALSE(TimerExpired(timer));
  AdvanceToTick(61);
  EXPECT_TRUE(TimerExpired(timer));
}

}  // namespace
