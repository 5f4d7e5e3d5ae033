// PC keystrokes (pc/keystrokes.h) of characters, and the names the sysop
// gives keys.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/keystrokes.h"

namespace host {

using pc::KeyBackspace;
using pc::KeyDelete;
using pc::KeyDown;
using pc::KeyEnd;
using pc::KeyEnter;
using pc::KeyEsc;
using pc::KeyHome;
using pc::KeyInsert;
using pc::KeyLeft;
using pc::KeyPgDn;
using pc::KeyPgUp;
using pc::KeyRight;
using pc::KeyShiftTab;
using pc::KeyTab;
using pc::KeyUp;
using pc::FunctionKey;
using pc::ShiftFunctionKey;
using pc::CtrlFunctionKey;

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
