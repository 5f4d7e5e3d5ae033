// The key loop's sleep and the time checks' next moments.
#include "term/key_wait.h"

#include <algorithm>

#include "pc/bios.h"
#include "pc/machine.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"

namespace {

constexpr int32_t WarningSeconds = 120;
constexpr int32_t InactivitySeconds = 300;

// Ticks from the count `now` until ElapsedSeconds(sinceTicks) reads
// `seconds` or more.
int64_t TicksUntilElapsed(uint32_t sinceTicks, uint32_t now, int64_t seconds) {
  return std::max<int64_t>(TicksForSeconds(seconds) - TicksBetween(sinceTicks, now), 0);
}

// The minutes left that a status refresh `ticks` after the count `now`
// draws.
int32_t MinutesLeftAfter(uint32_t now, int64_t ticks) {
  return SecondsLeftAtTicks(TicksBetween(SessionStartTicks, now) + ticks) / 60;
}

// The status line is refreshed whenever a second has passed since the last
// refresh, which a loop awake at every tick does on the tick itself; only
// the minutes left change what it draws (the free memory stands still while
// the door waits). A refresh changes the screen only when those minutes
// differ from the ones of the refresh before it.
bool RefreshDraws() { return DoorInfo.StatusLineOn && DoorInfo.UserName.Length != 0; }

int64_t TicksUntilStatusChange(uint32_t now, int64_t limit) {
  if (!RefreshDraws()) return limit;
  int64_t period = TicksForSeconds(1);
  int64_t sinceRefresh = TicksBetween(StatusRefreshTicks, now);
  int32_t shown = MinutesLeftAfter(now, -sinceRefresh);
  for (int64_t at = period - sinceRefresh; at < limit; at += period)
    if (MinutesLeftAfter(now, at) != shown) return at;
  return limit;
}

// The first tick after the count `now` at which the time checks of the key
// loop act: the time-out, the two-minute warning, inactivity, or a status
// refresh that changes the screen.
int64_t TicksUntilTimeCheck(uint32_t now) {
  int64_t ticks = TicksUntilElapsed(SessionStartTicks, now, DoorInfo.TimeLimit);
  if (!TimeWarningShown)
    ticks = std::min(ticks, TicksUntilElapsed(SessionStartTicks, now, int64_t{DoorInfo.TimeLimit} - WarningSeconds));
  ticks = std::min(ticks, TicksUntilElapsed(LastActivityTicks, now, InactivitySeconds));
  return TicksUntilStatusChange(now, ticks);
}

// The refreshes made while asleep changed nothing on the screen (the sleep
// ends before one would), so only their ticks are kept; one that would
// change it is left to the time checks.
void CatchUpStatusRefreshes(uint32_t now) {
  int64_t period = TicksForSeconds(1);
  for (int64_t since = TicksBetween(StatusRefreshTicks, now); since >= period; since -= period) {
    if (RefreshDraws() && MinutesLeftAfter(now, period - since) != MinutesLeftAfter(now, -since)) return;
    StatusRefreshTicks = static_cast<uint32_t>((StatusRefreshTicks + period) % pc::TicksPerDay);
  }
}

}  // namespace

void SleepUntilKeyOrTime() {
  pc::ReleaseTimeSlice(std::max<int64_t>(TicksUntilTimeCheck(pc::ReadBiosTicks()), 1));
  CatchUpStatusRefreshes(pc::ReadBiosTicks());
}
