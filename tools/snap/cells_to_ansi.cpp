// Writing screen cells as ANSI bytes: CP437 glyphs and SGR colours.
#include <cstdint>

#include "term/ansi.h"
#include "tools/snap/screen_cells.h"

namespace snap {

namespace {

// The byte that shows the cell's glyph. A few CP437 glyphs share their byte
// with a control that an ANSI reader obeys instead of drawing (tab, line
// feed, carriage return, end of file, escape); those are drawn as the
// nearest glyph that has no such second meaning. NUL, blank on screen,
// becomes a space, which every reader draws.
char GlyphByte(uint8_t character) {
  switch (character) {
    case 0x00: return ' ';
    case 0x09: return 'o';     // white circle
    case 0x0A: return '\x08';  // inverse white circle: inverse bullet
    case 0x0D: return '\x0E';  // note: double note
    case 0x1A: return '\x10';  // right arrow: right pointer
    case 0x1B: return '\x11';  // left arrow: left pointer
    default: return static_cast<char>(character);
  }
}

// A full rendition from reset: bright and blink bits, then the foreground
// and background colours in ANSI order.
void AppendRendition(std::string& out, uint8_t attribute) {
  out += "\x1b[0;";
  if (attribute & 0x08) out += "1;";
  if (attribute & 0x80) out += "5;";
  out += '3';
  out += static_cast<char>('0' + ConsoleColour[attribute & 0x07]);
  out += ";4";
  out += static_cast<char>('0' + ConsoleColour[attribute >> 4 & 0x07]);
  out += 'm';
}

}  // namespace

std::string CellsToAnsi(const host::ScreenCells& screen) {
  std::string out;
  int lastAttribute = -1;
  for (int row = 0; row < screen.Rows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int column = 0; column < screen.Columns; ++column) {
      const size_t cell = (static_cast<size_t>(row) * screen.Columns + column) * 2;
      const uint8_t attribute = static_cast<uint8_t>(screen.Cells[cell + 1]);
      if (attribute != lastAttribute) {
        AppendRendition(out, attribute);
        lastAttribute = attribute;
      }
      out += GlyphByte(static_cast<uint8_t>(screen.Cells[cell]));
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace snap
