// Key input and the idle loop: the caller's bytes, the sysop's keys, carrier,
// time and inactivity checks.
#pragma once
#include <cstdint>

extern bool KeyUp, KeyDown, KeyLeft, KeyRight, KeyHome, KeyEnd;
extern bool KeyInterrupted;
extern bool LastKeyLocal;
extern bool ChatActive;

uint8_t GetKey();
void AdjustTimeLimit(int16_t seconds);
