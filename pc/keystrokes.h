// PC keystrokes as the BIOS keyboard buffer holds them: the scan code in the
// high byte, the character in the low byte (0 for extended keys).
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t KeyEsc = 0x011B;
constexpr uint16_t KeyEnter = 0x1C0D;
constexpr uint16_t KeyBackspace = 0x0E08;
constexpr uint16_t KeyTab = 0x0F09;
constexpr uint16_t KeyShiftTab = 0x0F00;
constexpr uint16_t KeyUp = 0x4800;
constexpr uint16_t KeyDown = 0x5000;
constexpr uint16_t KeyLeft = 0x4B00;
constexpr uint16_t KeyRight = 0x4D00;
constexpr uint16_t KeyHome = 0x4700;
constexpr uint16_t KeyEnd = 0x4F00;
constexpr uint16_t KeyPgUp = 0x4900;
constexpr uint16_t KeyPgDn = 0x5100;
constexpr uint16_t KeyInsert = 0x5200;
constexpr uint16_t KeyDelete = 0x5300;

// F1 to F10 plain, with Shift and with Ctrl (n from 1 to 10).
constexpr uint16_t FunctionKey(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }
constexpr uint16_t ShiftFunctionKey(int n) { return static_cast<uint16_t>((0x53 + n) << 8); }
constexpr uint16_t CtrlFunctionKey(int n) { return static_cast<uint16_t>((0x5D + n) << 8); }

constexpr uint8_t ScanCodeOf(uint16_t keystroke) { return static_cast<uint8_t>(keystroke >> 8); }

}  // namespace pc
