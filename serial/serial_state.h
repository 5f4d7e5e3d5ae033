// The serial layer's state as a whole.
#pragma once

// Every piece of the serial layer's state back to its start, each by the
// file that owns it: the driver table and port slots, the default port tables.
void ResetSerialState();
