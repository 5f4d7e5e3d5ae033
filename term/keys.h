// Key input and the idle loop: the caller's bytes, the sysop's keys, carrier,
// time and inactivity checks.
#pragma once
#include <cstdint>

// The last key's state, written only by term/keys.cpp: the extended key it
// was (its scan code, 0 for none; a caller's comes as an escape sequence,
// which GetKey answers as 27, the sysop's cursor keys and Delete as 0),
// whether a sysop action broke into the wait, whether it was typed here.
extern uint8_t KeyScanCode;
extern bool KeyInterrupted;
extern bool LastKeyLocal;

// A remote caller whose carrier is gone (a local login never is).
bool CallerGone();
// Without the caller's carrier the door ends as on a lost carrier.
void CheckCarrier();

uint8_t GetKey();
// GetKey for a loop that waits for a key: when none came (and nothing was
// interrupted), the machine first sleeps until one can come or the time
// checks can act, then it answers 0 and the loop polls again.
uint8_t WaitKey();

// A sysop action broke into the key wait (a macro, the chat): the waiting
// prompt ends.
void InterruptKeyWait();
// The sysop's cursor keys and Delete by extended scan code are noted as the
// caller's are; answers false for any other key.
bool NoteLocalCursorKey(uint8_t scanCode);

// The pause prompt: waits for Enter, Space or a sysop interruption, then
// erases itself.
void Pause();

// Every key flag clear, as at start.
void ResetKeys();
