// Deadlines on the BIOS tick counter, which returns to 0 at midnight.
#include "serial/tick_timer.h"

#include "pc/bios.h"

namespace {

// The tick counter at 0040:006C, read as one consistent 32-bit value.
uint32_t (*TickCounter)() = pc::ReadBiosTicks;

int32_t Now() { return static_cast<int32_t>(TickCounter()); }

}  // namespace

void InitTickTimer() { TickCounter = pc::ReadBiosTicks; }

void NewTimer(EventTimer& timer, int32_t ticks) {
  if (ticks > TicksPerDay) ticks = TicksPerDay;
  timer.StartTicks = Now();
  timer.ExpireTicks = timer.StartTicks + ticks;
}

bool TimerExpired(const EventTimer& timer) {
  int32_t now = Now();
  if (now > timer.ExpireTicks) return true;
  if (now < timer.StartTicks) return now + TicksPerDay > timer.ExpireTicks;  // midnight has passed
  return false;
}

int32_t TicksUntilExpired(const EventTimer& timer) {
  int32_t now = Now();
  if (now < timer.StartTicks) now += TicksPerDay;  // midnight has passed
  return timer.ExpireTicks + 1 - now > 1 ? timer.ExpireTicks + 1 - now : 1;
}
