// The BIOS data the door reads: the timer tick count and the keyboard buffer;
// and the BIOS system services (INT 15h).
#pragma once
#include <cstdint>

namespace pc {

struct Registers;

constexpr uint32_t TicksPerDay = 1573040;

// The 32-bit count of timer ticks since local midnight (0040:006C), back to 0
// at midnight, read as one consistent value. A service point.
uint32_t ReadBiosTicks();

// The BIOS keyboard buffer: 15 keystrokes, each the scan code in the high
// byte and the character in the low byte (0 for extended keys).
constexpr int KeyboardBufferSize = 15;
bool KeyboardBufferPut(uint16_t keystroke);  // false when full
bool KeyboardBufferEmpty();
uint16_t KeyboardBufferTake();               // 0 when empty
int KeyboardBufferCount();

// Where the keyboard buffer is refilled from: the host's key queue, asked for
// its next keystroke whenever the buffer has room (nothing when unset).
extern bool (*HostKeyQueueTake)(uint16_t& keystroke);

// Moves keys from the host queue while the buffer has room; answers whether
// it moved any. Done at every service point.
bool RefillKeyboardBuffer();

// The tick count at a host time, and the first host time at which the count
// differs from the one at `hostMicros` (the idle rule's tick deadline).
uint32_t TicksAt(int64_t hostMicros);
int64_t NextTickHostMicros(int64_t hostMicros);
// The first host time at which `ticks` (at least 1) ticks have begun since
// `hostMicros`, across midnight as the count runs on from 0.
int64_t TicksOnHostMicros(int64_t hostMicros, int64_t ticks);

// INT 15h: only the configuration-table query (AX C000h) is known, and this
// machine has no table: carry set, AH 86h. Other services return unchanged.
void SystemServices(Registers& regs);

// The emulated clock: day time at boot (seconds, or -1 for the host's local
// time now) and the host time of boot; the keyboard buffer emptied. Done by
// Boot.
void ResetBios(int32_t startSecondsOfDay, int64_t bootHostMicros, double clockScale);

}  // namespace pc
