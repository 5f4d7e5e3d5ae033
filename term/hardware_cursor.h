// The local hardware cursor through the video BIOS: hidden while coded text
// is drawn, shown as an underline, placed at a screen position.
#pragma once

void HideCursor();
void ShowCursor();
// Page 0, 1-based column and row of the whole screen.
void PlaceCursor(int column, int row);
