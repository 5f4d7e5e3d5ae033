// ANSI bytes drawn as a PNG picture.
#pragma once
#include <string>
#include <string_view>

namespace snap {

// Draws CP437 text with SGR colours and cursor moves, wrapped at columns, in
// the 8x16 PC font and the 16 PC colours: one picture row per text row the
// bytes reach. Blinking text is drawn steady over its dark background. False
// with the reason when nothing can be drawn.
// An escape sequence the bytes end inside (a capture cut off at "ESC[33") is
// left out, so none of its digits is drawn.
bool AnsiToPng(std::string_view ansi, int columns, std::string& png, std::string& error);

// The bytes without an escape sequence they end inside (ESC alone, or ESC [
// with parameters and no final byte).
std::string_view WithoutCutSequence(std::string_view ansi);

}  // namespace snap
