// The door program's state as a whole.
#pragma once

// Every piece of the program's state back to its start, each by the file
// that owns it: no quit asked for, the order configuration and the caller's
// record empty, no choice or description, the message header zero.
void ResetAppState();
