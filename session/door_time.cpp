#include "session/door_time.h"

#include <algorithm>

#include "pc/bios.h"
#include "session/drop_files.h"

uint32_t SessionStartTicks;
uint32_t StatusRefreshTicks;
uint32_t LastActivityTicks;
bool TimeWarningShown;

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
  return SecondsLeftAtTicks(TicksBetween(SessionStartTicks, now) + ticks) / 60;
}

// A refresh draws the time left only for a named caller with the status line
// on, and only the minutes left change what it draws (the free memory stands
// still while the door waits).
bool RefreshDraws() { return DoorInfo.StatusLineOn && DoorInfo.UserName.Length != 0; }

// A loop awake at every tick refreshes on the tick a second has passed since
// the last refresh; a refresh changes the screen only when its minutes differ
// from the ones of the refresh before it.
int64_t TicksUntilStatusChange(uint32_t now, int64_t limit) {
  if (!RefreshDraws()) return limit;
  int64_t period = TicksForSeconds(StatusRefreshSeconds);
  int64_t sinceRefresh = TicksBetween(StatusRefreshTicks, now);
  int32_t shown = MinutesLeftAfter(now, -sinceRefresh);
  for (int64_t at = period - sinceRefresh; at < limit; at += period)
    if (MinutesLeftAfter(now, at) != shown) return at;
  return limit;
}

}  // namespace

void StartSessionClock() { SessionStartTicks = pc::ReadBiosTicks(); }

void StartKeyLoopClocks() {
  StatusRefreshTicks = LastActivityTicks = pc::ReadBiosTicks();
  TimeWarningShown = false;
}

void ResetSessionClock() {
  SessionStartTicks = StatusRefreshTicks = LastActivityTicks = 0;
  TimeWarningShown = false;
}

void NoteSessionActivity() { LastActivityTicks = pc::ReadBiosTicks(); }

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

int32_t SecondsLeft() { return SecondsLeftAtTicks(TicksBetween(SessionStartTicks, pc::ReadBiosTicks())); }

int32_t IdleSecondsLeft() { return InactivitySeconds - ElapsedSeconds(LastActivityTicks); }

int32_t StatusRefreshDue() { return StatusRefreshSeconds - ElapsedSeconds(StatusRefreshTicks); }

bool TimeUsedUp() { return SecondsLeft() <= 0; }

bool TakeTimeWarning() {
  if (SecondsLeft() > WarningSeconds || TimeWarningShown) return false;
  TimeWarningShown = true;
  return true;
}

void RearmTimeWarning() {
  if (SecondsLeft() > WarningSeconds && TimeWarningShown) TimeWarningShown = false;
}

bool Inactive() { return IdleSecondsLeft() <= 0; }

void NoteStatusRefreshed() { StatusRefreshTicks = pc::ReadBiosTicks(); }

int64_t TicksUntilTimeCheck(uint32_t now) {
  int64_t ticks = TicksUntilElapsed(SessionStartTicks, now, DoorInfo.TimeLimit);
  if (!TimeWarningShown)
    ticks = std::min(ticks, TicksUntilElapsed(SessionStartTicks, now, int64_t{DoorInfo.TimeLimit} - WarningSeconds));
  ticks = std::min(ticks, TicksUntilElapsed(LastActivityTicks, now, InactivitySeconds));
  return TicksUntilStatusChange(now, ticks);
}

void KeepSleptStatusRefreshes(uint32_t now) {
  int64_t period = TicksForSeconds(StatusRefreshSeconds);
  for (int64_t since = TicksBetween(StatusRefreshTicks, now); since >= period; since -= period) {
    if (RefreshDraws() && MinutesLeftAfter(now, period - since) != MinutesLeftAfter(now, -since)) return;
    StatusRefreshTicks = static_cast<uint32_t>((StatusRefreshTicks + period) % pc::TicksPerDay);
  }
}
