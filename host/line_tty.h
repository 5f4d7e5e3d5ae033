// Terminal modes of lines on terminals and serial devices, and the no-op
// operations of lines that have no modem outputs, frame or break to apply.
#pragma once
#include <termios.h>

#include <cstdint>

namespace host {

struct SavedTty {
  int Fd = -1;  // -1: nothing saved
  termios Mode{};
};

// Puts a terminal into raw mode (no echo, no CR translation, no signal keys,
// 8 bits), keeping its former mode in `saved` when given; answers false,
// saving nothing, when fd is not a terminal.
bool MakeRaw(int fd, SavedTty* saved);
void RestoreTty(SavedTty& saved);

inline void IgnoreModemOutputs(void*, bool, bool) {}
inline void IgnoreFrame(void*, int32_t, uint8_t) {}
inline void IgnoreBreak(void*) {}

}  // namespace host
