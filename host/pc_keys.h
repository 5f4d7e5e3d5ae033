// PC keystrokes (scan code in the high byte, character in the low byte, 0 for
// extended keys) and the names the sysop gives them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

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

// Alt and Ctrl with a letter (either case); 0 for anything but a letter.
uint16_t AltLetterKey(char letter);
uint16_t CtrlLetterKey(char letter);

// The keystroke that types the CP437 byte on a US keyboard: Enter, Tab,
// Backspace and Esc for their control codes, Ctrl-letters for 1 to 26, the
// key's scan code for printable ASCII, scan code 0 for the rest.
uint16_t PlainKey(uint8_t byte);

// A key by name (case ignored): F1..F10, Shift-F1.., Ctrl-F1.., Alt-A..Alt-Z,
// Ctrl-A..Ctrl-Z, Up, Down, Left, Right, Home, End, PgUp, PgDn, Esc, Enter,
// Backspace, Tab, Shift-Tab, Insert (Ins), Delete (Del), Space. False for any
// other name.
bool ParseKeyName(std::string_view name, uint16_t& keystroke);
// The name ParseKeyName reads back as the keystroke; empty for a keystroke
// without one (a plain character other than Space, Enter, Tab, Backspace, Esc
// and the Ctrl-letters).
std::string KeyName(uint16_t keystroke);

}  // namespace host
