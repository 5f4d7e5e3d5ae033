// The orderly end: capture closed, time left stored, door file written back,
// output drained, port closed with DTR and RTS left up.
#pragma once

void DoorShutdown();
