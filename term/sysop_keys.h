// The sysop's function keys on the local keyboard, and the door's end from
// inside the key poll.
#pragma once
#include <cstdint>

#include "session/door_events.h"

// Carries out the sysop key of an extended scan code; others are ignored.
void RunSysopKey(uint8_t scanCode);

// The orderly end for that reason: DoorShutdown, then exit code 0.
[[noreturn]] void EndDoor(DoorEnd reason);
