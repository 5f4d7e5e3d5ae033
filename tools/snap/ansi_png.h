// ANSI bytes drawn as a PNG picture.
#pragma once
#include <string>
#include <string_view>

namespace snap {

// Draws CP437 text with SGR colours and cursor moves, wrapped at columns, in
// the 8x16 PC font and the 16 PC colours: one picture row per text row the
// bytes reach. Blinking text is drawn steady over its dark background. False
// with the reason when nothing can be drawn.
bool AnsiToPng(std::string_view ansi, int columns, std::string& png, std::string& error);

}  // namespace snap
