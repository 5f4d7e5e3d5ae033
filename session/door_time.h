// Time accounting in whole seconds from BIOS tick counts.
#pragma once
#include <cstdint>

int32_t ElapsedSeconds(uint32_t sinceTicks);
int32_t SecondsLeft();
int32_t IdleSecondsLeft();
int32_t StatusRefreshDue();
