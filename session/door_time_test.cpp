#include "session/door_time.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/testing/test_machine.h"
#include "session/door_state.h"
#include "session/drop_files.h"

namespace {

// Runs `measure` with a reference tick count `ticksAgo` ticks before now
// (a count from before midnight when now is smaller), and answers its result
// from a moment at which the tick count stood still around the call.
template <typename Measure>
int32_t TicksAgo(uint32_t ticksAgo, Measure measure) {
  for (;;) {
    uint32_t now = pc::ReadBiosTicks();
    int32_t result = measure((now + pc::TicksPerDay - ticksAgo) % pc::TicksPerDay);
    if (pc::ReadBiosTicks() == now) return result;
  }
}

struct ElapsedCase {
  uint32_t Ticks;
  int32_t Seconds;
};

// The quotient by the extended 18.2 lies just below the whole number for
// 1820 and 1092 ticks, and is exact for 182, 5460 and 98280.
const ElapsedCase ElapsedCases[] = {
    {0, 0},       {18, 0},       {19, 1},       {181, 9},        {182, 10},       {1092, 59}, {1820, 99},
    {5459, 299},  {5460, 300},   {65536, 3600}, {98279, 5399},   {98280, 5400},
};

void ExpectElapsedCases() {
  for (const auto& c : ElapsedCases)
    EXPECT_EQ(TicksAgo(c.Ticks, ElapsedSeconds), c.Seconds) << c.Ticks << " ticks";
}

TEST(ElapsedSeconds, TruncatesTheQuotientByExtendedEighteenPointTwo) {
  pc::testing::BootTestMachine();
  ExpectElapsedCases();
}

TEST(ElapsedSeconds, ReferencesFromBeforeMidnightKeepCounting) {
  pc::MachineConfig config;
  config.StartSecondsOfDay = 86399;  // 23:59:59
  pc::testing::BootTestMachine(config);
  uint32_t beforeMidnight = pc::ReadBiosTicks();
  pc::testing::AdvanceHostMicros(2'000'000);
  ASSERT_LT(pc::ReadBiosTicks(), 182u) << "the count has restarted at midnight";

  ExpectElapsedCases();
  int32_t sinceBefore = ElapsedSeconds(beforeMidnight);
  EXPECT_GE(sinceBefore, 1);
  EXPECT_LE(sinceBefore, 3);
}

TEST(TimeAccounting, RemainingIdleAndRefreshClocks) {
  pc::testing::BootTestMachine();
  DoorInfo.TimeLimit = 5400;
  EXPECT_EQ(TicksAgo(98279, [](uint32_t t) { SessionStartTicks = t; return SecondsLeft(); }), 1);
  EXPECT_EQ(TicksAgo(98280, [](uint32_t t) { SessionStartTicks = t; return SecondsLeft(); }), 0);
  DoorInfo.TimeLimit = -20;
  EXPECT_EQ(TicksAgo(182, [](uint32_t t) { SessionStartTicks = t; return SecondsLeft(); }), -30);
  DoorInfo.TimeLimit = INT32_MIN;
  EXPECT_EQ(TicksAgo(182, [](uint32_t t) { SessionStartTicks = t; return SecondsLeft(); }), INT32_MIN)
      << "a limit at the bottom of the range must not wrap into hours";

  EXPECT_EQ(TicksAgo(0, [](uint32_t t) { LastActivityTicks = t; return IdleSecondsLeft(); }), 300);
  EXPECT_EQ(TicksAgo(5459, [](uint32_t t) { LastActivityTicks = t; return IdleSecondsLeft(); }), 1);
  EXPECT_EQ(TicksAgo(5460, [](uint32_t t) { LastActivityTicks = t; return IdleSecondsLeft(); }), 0);

  EXPECT_EQ(TicksAgo(18, [](uint32_t t) { StatusRefreshTicks = t; return StatusRefreshDue(); }), 1);
  EXPECT_EQ(TicksAgo(19, [](uint32_t t) { StatusRefreshTicks = t; return StatusRefreshDue(); }), 0);
}

}  // namespace
