// The displayed screen as one line of text, as the sysop socket sends it:
// "screen COLS ROWS X Y HEX", the text memory row by row as character and
// attribute byte per cell in lower-case hexadecimal, and the cursor's column
// and row (1-based).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/video.h"

namespace host {

constexpr int ScreenBytes = pc::ScreenColumns * pc::ScreenRows * 2;

// A screen of any size the line names.
struct ScreenCells {
  int Columns = 0;
  int Rows = 0;
  std::string Cells;  // character and attribute byte per cell, row by row
  int CursorColumn = 0;  // 0-based
  int CursorRow = 0;
};

// The PC's own 80x25 screen.
struct ScreenImage {
  uint8_t Memory[ScreenBytes] = {};
  int CursorRow = 0;  // 0-based
  int CursorColumn = 0;
};

// The line (without LF) for 80x25 text memory and a 0-based cursor.
std::string ScreenLine(const uint8_t* memory, int cursorRow, int cursorColumn);
// Reads a screen line of any size; false with the reason for anything else
// (an "error REASON" answer of the door gives its reason).
bool ReadScreenLine(std::string_view line, ScreenCells& screen, std::string& error);
// Reads a screen line of the PC's 80x25; false for anything else.
bool ParseScreenLine(std::string_view line, ScreenImage& image);

}  // namespace host
