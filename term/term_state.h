// The terminal layer's state as a whole.
#pragma once

// Every piece of the terminal layer's state back to its start, each by the
// file that owns it: the tracked cursor, the coded writer, the ANSI
// emulation, the key flags and the chat.
void ResetTermState();
