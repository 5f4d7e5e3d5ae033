#include "session/door_time.h"

#include <algorithm>

#include "pc/bios.h"
#include "session/door_state.h"
#include "session/drop_files.h"

// The divisor is 18.2 in extended precision, not the exact tick rate; the
// quotient is truncated toward zero. A reference taken before midnight is
// read against the restarted count by adding one day of ticks, so the clocks
// keep running for a caller online at midnight.
int32_t TicksBetween(uint32_t fromTicks, uint32_t toTicks) {
  int32_t d = static_cast<int32_t>(toTicks - fromTicks);
  if (d < 0) d += static_cast<int32_t>(pc::TicksPerDay);
  return d;
}

namespace {

int64_t SecondsOfTicks(int64_t ticks) { return static_cast<int64_t>(ticks / 18.2L); }

// a − b, held at the ends of the 32-bit range rather than wrapped, so that a
// limit near the bottom of the range cannot turn into a huge one.
int32_t SaturatingDifference(int32_t a, int32_t b) {
  int64_t d = int64_t{a} - b;
  return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

}  // namespace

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

int32_t IdleSecondsLeft() { return 300 - ElapsedSeconds(LastActivityTicks); }

int32_t StatusRefreshDue() { return 1 - ElapsedSeconds(StatusRefreshTicks); }
