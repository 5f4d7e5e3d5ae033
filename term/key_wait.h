// The key loop's sleep: when a poll finds no key, the machine sleeps until
// the caller or the sysop does something, or until the first tick at which
// the loop's own time checks could act.
#pragma once

// Sleeps as described, then keeps the tick of every status refresh that fell
// due while asleep, as a loop awake at every tick would have kept it.
void SleepUntilKeyOrTime();
