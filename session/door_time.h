// The session's clock: time accounting in whole seconds from BIOS tick
// counts, the moments it counts from, and the rules of the key loop's time
// checks (the time-out, the two-minute warning, inactivity, the status
// refresh) with the next tick at which one of them acts.
#pragma once
#include <cstdint>

// The session's moments, as BIOS tick counts: written only here (tests set
// them to stage a moment).
struct SessionClockRecord {
  uint32_t StartTicks = 0;          // the session's start
  uint32_t StatusRefreshTicks = 0;  // the last status refresh
  uint32_t LastActivityTicks = 0;   // the last key
  bool WarningShown = false;        // the two-minute warning is out
};
extern SessionClockRecord SessionClock;

// The session starts now.
void StartSessionClock();
// The inactivity and status refresh clocks start now, no warning out.
void StartKeyLoopClocks();
// Every moment back to zero, as at power-on.
void ResetSessionClock();
// A key came (or the chat runs): the inactivity clock starts again.
void NoteSessionActivity();
// The sysop's time step: seconds more (or fewer) for the caller, the limit
// held at the ends of the 32-bit range, so one near its top does not wrap
// round to a used-up one.
void AdjustTimeLimit(int16_t seconds);

int32_t ElapsedSeconds(uint32_t sinceTicks);
int32_t SecondsLeft();
int32_t IdleSecondsLeft();
int32_t StatusRefreshDue();

// The key loop's checks, each reading the clock when it is made, in this
// order: the time used up; the warning falling due (true once, then noted as
// shown); the warning re-armed when more than two minutes are left again (the
// sysop gave time); inactivity; the status refresh, whose tick the loop notes
// once it has drawn it.
bool TimeUsedUp();
bool TakeTimeWarning();
void RearmTimeWarning();
bool Inactive();
void NoteStatusRefreshed();

// The first tick after the count `now` at which the checks act: the
// time-out, the warning, inactivity, or a status refresh that changes the
// screen (the refreshes between change nothing it shows).
int64_t TicksUntilTimeCheck(uint32_t now);
// After a sleep: the refreshes that fell due while asleep and changed nothing
// on the screen keep their ticks, as a loop awake at every tick would have
// kept them; one that would change it is left to the checks.
void KeepSleptStatusRefreshes(uint32_t now);

// The ticks from one count to a later one, across one midnight, as
// ElapsedSeconds reads them.
int32_t TicksBetween(uint32_t fromTicks, uint32_t toTicks);
// The fewest ticks that ElapsedSeconds reads as `seconds` or more.
int64_t TicksForSeconds(int64_t seconds);
// SecondsLeft as it reads once the session has lasted `sessionTicks`.
int32_t SecondsLeftAtTicks(int64_t sessionTicks);
