// Time accounting in whole seconds from BIOS tick counts.
#pragma once
#include <cstdint>

int32_t ElapsedSeconds(uint32_t sinceTicks);
int32_t SecondsLeft();
int32_t IdleSecondsLeft();
int32_t StatusRefreshDue();

// The ticks from one count to a later one, across one midnight, as
// ElapsedSeconds reads them.
int32_t TicksBetween(uint32_t fromTicks, uint32_t toTicks);
// The fewest ticks that ElapsedSeconds reads as `seconds` or more.
int64_t TicksForSeconds(int64_t seconds);
// SecondsLeft as it reads once the session has lasted `sessionTicks`.
int32_t SecondsLeftAtTicks(int64_t sessionTicks);
