// Key input and the idle loop: the caller's bytes, the sysop's keys, carrier,
// time and inactivity checks.
#pragma once
#include <cstdint>

extern bool KeyUp, KeyDown, KeyLeft, KeyRight, KeyHome, KeyEnd;
extern bool KeyInterrupted;
extern bool LastKeyLocal;
extern bool ChatActive;

uint8_t GetKey();
// GetKey for a loop that waits for a key: when none came (and nothing was
// interrupted), the machine first sleeps until one can come or the time
// checks can act, then it answers 0 and the loop polls again.
uint8_t WaitKey();
void AdjustTimeLimit(int16_t seconds);
