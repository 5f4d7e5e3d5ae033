// The sysop's two-row status line in colour text memory.
#pragma once
#include <cstdint>
#include <string>

// Stores the text with the attribute (background × 16 + foreground, modulo
// 256) from (row, column) of the colour text memory, without clipping and
// without moving the cursor.
void PutStatusText(int column, int row, const std::string& text, uint8_t foreground, uint8_t background);
// Window rows 3..ScreenBottom with the status line, else 1..ScreenBottom,
// keeping the cursor's window position when it fits.
void SetTextWindow();
// Parts: 1 everything, 3 time left and memory, 4 rows blanked in the status
// colours, 5 flags, 6 rows blanked in black.
void DrawStatus(int part);
