// A screen as cells (the sysop socket's screen answer) and as ANSI bytes.
#pragma once
#include <string>
#include <string_view>

struct ScreenCells {
  int Columns = 0;
  int Rows = 0;
  std::string Cells;  // character and attribute byte per cell, row by row
};

// Reads "screen COLS ROWS X Y HEX"; false with the reason for anything else
// (an "error REASON" answer gives its reason).
bool ParseScreenAnswer(std::string_view answer, ScreenCells& screen, std::string& error);

// The cells as CP437 text with SGR colours, each row placed by a cursor move,
// so an ANSI reader as wide as the screen draws them cell for cell.
std::string CellsToAnsi(const ScreenCells& screen);
