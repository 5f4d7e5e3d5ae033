// Time accounting in whole seconds from BIOS tick counts.
#pragma once
#include <cstdint>

int32_t ElapsedSeconds(uint32_t sinceTicks);
int32_t SecondsLeft();
int32_t IdleSecondsLeft();
int32_t StatusRefreshDue();

// Ticks since a reference count, read across one midnight as ElapsedSeconds
// reads them.
int32_t ElapsedTicks(uint32_t sinceTicks);
// The fewest ticks that ElapsedSeconds reads as `seconds` or more.
int64_t TicksForSeconds(int64_t seconds);
// SecondsLeft as it will read `ticks` from now (or read that long ago).
int32_t SecondsLeftAfter(int64_t ticks);
