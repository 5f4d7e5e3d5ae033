#include "session/door_time.h"

#include <algorithm>

#include "pc/bios.h"
#include "session/drop_files.h"

SessionClockRecord SessionClock;

namespace {

constexpr int32_t WarningSeconds = 120;
constexpr int32_t InactivitySeconds = 300;
constexpr int32_t StatusRefreshSeconds = 1;

int64_t SecondsOfTicks(int64_t ticks) { return static_cast<int64_t>(ticks / 18.2L); }

// a − b, held at the ends of the 32-bit range rather than wrapped, so that a
// limit near the bottom of the range cannot turn into a huge one.
int32_t SaturatingDifference(int32_t a, int32_t b) {
  int64_t d = int64_t{a} - b;
  return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

// Ticks from the count `now` until ElapsedSeconds(sinceTicks) reads
// `seconds` or more.
int64_t TicksUntilElapsed(uint32_t sinceTicks, uint32_t now, int64_t seconds) {
  return std::max<int64_t>(TicksForSeconds(seconds) - TicksBetween(sinceTicks, now), 0);
}

// The minutes left that a status refresh `ticks` after the count `now`
// draws.
int32_t MinutesLeftAfter(uint32_t now, int64_t ticks) {
  return SecondsLeftAtTicks(TicksBetween(SessionClock.StartTicks, now) + ticks) / 60;
}

// A refresh draws the time left only for a named caller with the status line
// on, and only the minutes left change what it draws (the free memory stands
// still while the door waits).
bool RefreshDraws() { return DoorInfo.StatusLineOn && DoorInfo.UserName.Length != 0; }

// A loop awake at every tick refreshes on the tick a second has passed since
// the last refresh; a refresh changes the screen only when its minutes differ
// from the ones of the refresh before it. The minutes left only fall, so the
// change is at the first refresh on or after the tick the seconds left first
// read below the shown minute (the minutes are truncated toward zero, so
// below 0 the next minute down starts a whole minute lower).
int64_t TicksUntilStatusChange(uint32_t now, int64_t limit) {
  if (!RefreshDraws()) return limit;
  const int64_t period = TicksForSeconds(StatusRefreshSeconds);
  const int64_t sinceRefresh = TicksBetween(SessionClock.StatusRefreshTicks, now);
  const int64_t shown = MinutesLeftAfter(now, -sinceRefresh);
  const int64_t changedSeconds = shown > 0 ? shown * 60 - 1 : shown * 60 - 60;
  const int64_t elapsed = int64_t{DoorInfo.TimeLimit} - changedSeconds;
  if (changedSeconds < INT32_MIN || elapsed > INT32_MAX) return limit;  // the count is held there: no change
  const int64_t change = TicksForSeconds(elapsed) - TicksBetween(SessionClock.StartTicks, now);
  int64_t at = period - sinceRefresh;
  if (change > at) at += (change - at + period - 1) / period * period;
  return std::min(at, limit);
}

}  // namespace

void StartSessionClock() { SessionClock.StartTicks = pc::ReadBiosTicks(); }

void StartKeyLoopClocks() {
  SessionClock.StatusRefreshTicks = SessionClock.LastActivityTicks = pc::ReadBiosTicks();
  SessionClock.WarningShown = false;
}

void ResetSessionClock() { SessionClock = {}; }

void NoteSessionActivity() { SessionClock.LastActivityTicks = pc::ReadBiosTicks(); }

void AdjustTimeLimit(int16_t seconds) {
  int64_t limit = int64_t{DoorInfo.TimeLimit} + seconds;
  DoorInfo.TimeLimit = static_cast<int32_t>(std::clamp<int64_t>(limit, INT32_MIN, INT32_MAX));
}

// The divisor is 18.2 in extended precision, not the exact tick rate; the
// quotient is truncated toward zero. A reference taken before midnight is
// read against the restarted count by adding one day of ticks, so the clocks
// keep running for a caller online at midnight.
int32_t TicksBetween(uint32_t fromTicks, uint32_t toTicks) {
  int32_t d = static_cast<int32_t>(toTicks - fromTicks);
  if (d < 0) d += static_cast<int32_t>(pc::TicksPerDay);
  return d;
}

int32_t ElapsedSeconds(uint32_t sinceTicks) {
  return static_cast<int32_t>(SecondsOfTicks(TicksBetween(sinceTicks, pc::ReadBiosTicks())));
}

int64_t TicksForSeconds(int64_t seconds) {
  if (seconds <= 0) return 0;
  int64_t ticks = static_cast<int64_t>(seconds * 18.2L);
  while (ticks > 0 && SecondsOfTicks(ticks - 1) >= seconds) --ticks;
  while (SecondsOfTicks(ticks) < seconds) ++ticks;
  return ticks;
}

int32_t SecondsLeftAtTicks(int64_t sessionTicks) {
  int64_t elapsed = std::clamp<int64_t>(SecondsOfTicks(sessionTicks), INT32_MIN, INT32_MAX);
  return SaturatingDifference(DoorInfo.TimeLimit, static_cast<int32_t>(elapsed));
}

int32_t SecondsLeft() { return SecondsLeftAtTicks(TicksBetween(SessionClock.StartTicks, pc::ReadBiosTicks())); }

int32_t IdleSecondsLeft() { return InactivitySeconds - ElapsedSeconds(SessionClock.LastActivityTicks); }

int32_t StatusRefreshDue() { return StatusRefreshSeconds - ElapsedSeconds(SessionClock.StatusRefreshTicks); }

bool TimeUsedUp() { return SecondsLeft() <= 0; }

bool TakeTimeWarning() {
  if (SecondsLeft() > WarningSeconds || SessionClock.WarningShown) return false;
  SessionClock.WarningShown = true;
  return true;
}

void RearmTimeWarning() {
  if (SecondsLeft() > WarningSeconds && SessionClock.WarningShown) SessionClock.WarningShown = false;
}

bool Inactive() { return IdleSecondsLeft() <= 0; }

void NoteStatusRefreshed() { SessionClock.StatusRefreshTicks = pc::ReadBiosTicks(); }

int64_t TicksUntilTimeCheck(uint32_t now) {
  int64_t ticks = TicksUntilElapsed(SessionClock.StartTicks, now, DoorInfo.TimeLimit);
  if (!SessionClock.WarningShown)
    ticks = std::min(ticks, TicksUntilElapsed(SessionClock.StartTicks, now, int64_t{DoorInfo.TimeLimit} - WarningSeconds));
  ticks = std::min(ticks, TicksUntilElapsed(SessionClock.LastActivityTicks, now, InactivitySeconds));
  return TicksUntilStatusChange(now, ticks);
}

void KeepSleptStatusRefreshes(uint32_t now) {
  int64_t period = TicksForSeconds(StatusRefreshSeconds);
  for (int64_t since = TicksBetween(SessionClock.StatusRefreshTicks, now); since >= period; since -= period) {
    if (RefreshDraws() && MinutesLeftAfter(now, period - since) != MinutesLeftAfter(now, -since)) return;
    SessionClock.StatusRefreshTicks = static_cast<uint32_t>((SessionClock.StatusRefreshTicks + period) % pc::TicksPerDay);
  }
}
