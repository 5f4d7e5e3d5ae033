// The PC's 80x25 text cells drawn on the curses screen (stdscr), one drawing
// for the door's own terminal and for the sysop's attached tools: 16 colours
// when the terminal has them (else 8 with bold for bright, else none), blink,
// the monochrome adapter's underline and reverse, CP437 glyphs as Unicode.
#pragma once
#include <cstdint>

#include "pc/video.h"

namespace host {

// Takes the curses terminal as the door's terminal and the sysop's tools
// both do, once, after curses has it: keys raw, unechoed and without
// waiting, function keys decoded, a short wait after a lone Esc, and the
// colour pairs of the cells.
void SetUpCellTerminal();
// Draws the cells (character and attribute byte each, row by row) that
// changed since the last call, places the cursor (hidden when not visible or
// off the terminal) and refreshes stdscr's image without updating the
// terminal (doupdate does). A terminal smaller than 80x25 shows what fits
// and a notice of the size on its last line.
void DrawCells(const uint8_t* memory, bool mono, int cursorRow, int cursorColumn, bool cursorVisible);
// Forgets what was drawn, so the next DrawCells draws every cell (after the
// screen was erased or resized).
void ForgetDrawnCells();

}  // namespace host
