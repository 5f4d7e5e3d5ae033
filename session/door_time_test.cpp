#include "session/door_time.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/testing/test_machine.h"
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
  EXPECT_EQ(TicksAgo(98279, [](uint32_t t) { SessionClock.StartTicks = t; return SecondsLeft(); }), 1);
  EXPECT_EQ(TicksAgo(98280, [](uint32_t t) { SessionClock.StartTicks = t; return SecondsLeft(); }), 0);
  DoorInfo.TimeLimit = -20;
  EXPECT_EQ(TicksAgo(182, [](uint32_t t) { SessionClock.StartTicks = t; return SecondsLeft(); }), -30);
  DoorInfo.TimeLimit = INT32_MIN;
  EXPECT_EQ(TicksAgo(182, [](uint32_t t) { SessionClock.StartTicks = t; return SecondsLeft(); }), INT32_MIN)
      << "a limit at the bottom of the range must not wrap into hours";

  EXPECT_EQ(TicksAgo(0, [](uint32_t t) { SessionClock.LastActivityTicks = t; return IdleSecondsLeft(); }), 300);
  EXPECT_EQ(TicksAgo(5459, [](uint32_t t) { SessionClock.LastActivityTicks = t; return IdleSecondsLeft(); }), 1);
  EXPECT_EQ(TicksAgo(5460, [](uint32_t t) { SessionClock.LastActivityTicks = t; return IdleSecondsLeft(); }), 0);

  EXPECT_EQ(TicksAgo(18, [](uint32_t t) { SessionClock.StatusRefreshTicks = t; return StatusRefreshDue(); }), 1);
  EXPECT_EQ(TicksAgo(19, [](uint32_t t) { SessionClock.StatusRefreshTicks = t; return StatusRefreshDue(); }), 0);
}


// A moment of the session: its time limit, the ticks since its start, the
// last key and the last status refresh, the warning, the status line.
struct ClockCase {
  const char* Name;
  int32_t TimeLimit;
  uint32_t SinceStart, SinceActivity, SinceRefresh;
  bool WarningShown, StatusLine;
  const char* Found;       // what the key loop's checks find then
  int64_t UntilCheck;      // the ticks the loop may sleep before they act
};

// TicksForSeconds: 1 s is 19 ticks, 10 s 182, 100 s 1821, 120 s 2184, 300 s
// 5460.
const ClockCase ClockCases[] = {
    {"FreshSession", 3600, 0, 0, 0, false, false, "", 5460},
    {"WarningFallsDue", 120, 0, 0, 0, false, false, "warning", 0},
    {"WarningOneTickAway", 121, 0, 0, 0, false, false, "", 19},
    {"WarningShown", 100, 0, 0, 0, true, false, "", 1821},
    {"MoreTimeRearmsTheWarning", 400, 0, 0, 0, true, false, "rearm", 5460},
    {"TimeUsedUp", 10, 182, 0, 0, true, false, "used-up", 0},
    {"Inactive", 3600, 0, 5460, 0, false, false, "inactive", 0},
    {"InactiveOneTickAway", 3600, 0, 5459, 0, false, false, "", 1},
    {"RefreshDueWithoutStatusLine", 3600, 0, 0, 19, false, false, "refresh", 5460},
    {"StatusMinutesChangeAfterASecond", 3600, 0, 0, 0, false, true, "", 19},
    {"StatusMinutesChangeNow", 3600, 19, 0, 19, false, true, "refresh", 0},
    {"StatusMinutesSteadyForAMinute", 3659, 0, 0, 0, false, true, "", 1102},
};

std::string ChecksFound() {
  std::string found;
  auto note = [&](bool acted, const char* name) {
    if (acted) found += (found.empty() ? "" : " ") + std::string(name);
  };
  bool shown = SessionClock.WarningShown;
  note(TimeUsedUp(), "used-up");
  note(TakeTimeWarning(), "warning");
  RearmTimeWarning();
  note(shown && !SessionClock.WarningShown, "rearm");
  note(Inactive(), "inactive");
  note(StatusRefreshDue() <= 0, "refresh");
  return found;
}

TEST(TimeChecks, WhatTheChecksFindAndHowLongTheLoopMaySleep) {
  pc::testing::BootTestMachine();
  DoorInfo.UserName.Assign("Demo Caller");
  for (const ClockCase& c : ClockCases) {
    SCOPED_TRACE(c.Name);
    DoorInfo.TimeLimit = c.TimeLimit;
    DoorInfo.StatusLineOn = c.StatusLine;
    int64_t untilCheck;
    std::string found;
    for (;;) {  // at a moment the tick count stood still throughout
      uint32_t now = pc::ReadBiosTicks();
      SessionClock.StartTicks = (now + pc::TicksPerDay - c.SinceStart) % pc::TicksPerDay;
      SessionClock.LastActivityTicks = (now + pc::TicksPerDay - c.SinceActivity) % pc::TicksPerDay;
      SessionClock.StatusRefreshTicks = (now + pc::TicksPerDay - c.SinceRefresh) % pc::TicksPerDay;
      SessionClock.WarningShown = c.WarningShown;
      untilCheck = TicksUntilTimeCheck(now);
      found = ChecksFound();
      if (pc::ReadBiosTicks() == now) break;
    }
    EXPECT_EQ(found, c.Found);
    EXPECT_EQ(untilCheck, c.UntilCheck);
  }
}

}  // namespace

namespace {

// The status refresh that changes the minutes shown, found by stepping from
// refresh to refresh as a loop awake at every tick would: the reference the
// computed boundary must meet. The last refresh is never before the
// session's start.
int64_t SteppedStatusChange(int64_t sinceStart, int64_t sinceRefresh, int64_t limit) {
  const int64_t period = TicksForSeconds(1);
  const int32_t shown = SecondsLeftAtTicks(sinceStart - sinceRefresh) / 60;
  for (int64_t at = period - sinceRefresh; at < limit; at += period)
    if (SecondsLeftAtTicks(sinceStart + at) / 60 != shown) return at;
  return limit;
}

TEST(TimeChecks, TheStatusChangeIsTheRefreshAWakingLoopWouldFind) {
  pc::testing::BootTestMachine();
  DoorInfo.UserName.Assign("Demo Caller");
  DoorInfo.StatusLineOn = 1;
  const uint32_t now = 100000;
  const int64_t inactivity = TicksForSeconds(300);
  for (int32_t limit : {INT32_MIN, INT32_MIN + 70, -200, -61, -60, -59, 0, 1, 59, 60, 61, 119, 121, 3599, 5400,
                        INT32_MAX - 70, INT32_MAX}) {
    for (int64_t sinceStart : {0, 1, 17, 18, 19, 1091, 1092, 5460, 98280}) {
      for (int64_t sinceRefresh : {0, 5, 18, 19, 40}) {
        if (sinceRefresh > sinceStart) continue;
        SCOPED_TRACE(std::to_string(limit) + " " + std::to_string(sinceStart) + " " + std::to_string(sinceRefresh));
        DoorInfo.TimeLimit = limit;
        SessionClock = {static_cast<uint32_t>(now - sinceStart), static_cast<uint32_t>(now - sinceRefresh), now, true};
        const int64_t timeOut = std::max<int64_t>(TicksForSeconds(limit) - sinceStart, 0);
        EXPECT_EQ(TicksUntilTimeCheck(now), SteppedStatusChange(sinceStart, sinceRefresh, std::min(timeOut, inactivity)));
      }
    }
  }
}

}  // namespace
