// ANSI bytes drawn as a PNG picture.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace snap {

// Draws CP437 text with SGR colours and cursor moves, wrapped at columns, in
// the 8x16 PC font and the 16 PC colours: one picture row per text row the
// bytes reach. Blinking text is drawn steady over its dark background. False
// with the reason when nothing can be drawn.
// An escape sequence the bytes end inside (a capture cut off at "ESC[33") is
// left out, so none of its digits is drawn.
// A picture over this many cells (2000 rows of 100 columns, some 100 MB
// while it is drawn) is refused: a few bytes of cursor moves would
// otherwise ask for gigabytes.
constexpr int64_t MaxPictureCells = 200000;
bool AnsiToPng(std::string_view ansi, int columns, std::string& png, std::string& error);

// How far the bytes reach as the renderer reads them: the text rows its
// cursor goes down to (a cursor move or a new line reaches a row without
// drawing; a clear, ESC[2J, takes it home), and whether any character is
// drawn.
struct AnsiExtent {
  int64_t Rows = 0;
  bool Draws = false;
};
AnsiExtent MeasureAnsi(std::string_view ansi, int columns);

// The bytes without an escape sequence they end inside (ESC alone, or ESC [
// with parameters and no final byte).
std::string_view WithoutCutSequence(std::string_view ansi);

// The bytes with every ESC [ that does not go on as a whole sequence of
// digits and semicolons and one final byte left out, with its digits; every
// whole sequence whose final byte is not a cursor move, position, save,
// restore, clear or colour left out whole; and every ESC that starts no
// sequence (left in, it could start one with the bytes after a sequence left
// out). So each ESC left starts a whole sequence of those kinds. The
// renderer reads the others in a way of its own (on past the bytes that end
// them, or keeping their numbers for the next), and the picture's bound must
// hold for what it draws.
std::string OnlyWholeSequences(std::string_view ansi);

}  // namespace snap
