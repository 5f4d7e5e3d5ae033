// An order's CP437 text with colour codes, as people read it: UTF-8 without
// the codes, or UTF-8 with the codes' colours as terminal escape sequences.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace orders {

// The console attribute text starts with: light grey on black.
constexpr uint8_t PlainAttribute = 0x07;

// The text without its codes: colour codes, the pause byte and "@CLS@" are
// taken out; other "@" words stay as written (the door's screen shows them
// upper-cased).
std::string StripCodes(std::string_view cp437);
// The text as UTF-8 for a terminal. `attribute` is the console attribute
// the line starts with and is left as its codes set it, so colours carry on
// to the next line; the line starts with its colour and ends with a reset
// when its colours are not the plain ones.
std::string AnsiLine(std::string_view cp437, uint8_t& attribute);
// The terminal sequence for a console attribute (foreground 0..15 in the low
// nibble, background 0..7 above): black background is the terminal's own.
std::string AttributeSequence(uint8_t attribute);

// The text with each control byte (C0 and DEL) written as "\xHH", so a
// file name in a warning cannot drive the reader's terminal.
std::string EscapeControls(std::string_view text);

}  // namespace orders
