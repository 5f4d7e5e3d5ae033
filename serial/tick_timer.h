// Deadlines in BIOS timer ticks, valid across one midnight.
#pragma once
#include <cstdint>

constexpr int32_t TicksPerDay = 1573040;

struct EventTimer {
  int32_t StartTicks;
  int32_t ExpireTicks;
};

void InitTickTimer();
void NewTimer(EventTimer& timer, int32_t ticks);
bool TimerExpired(const EventTimer& timer);
// Ticks from now until TimerExpired first answers true (at least 1), for a
// wait that sleeps until then.
int32_t TicksUntilExpired(const EventTimer& timer);
