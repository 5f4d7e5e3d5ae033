// The colour-code writer: "@X" codes, "@CLS@", the pause byte, and visible
// text drawn on both screens at the tracked cursor.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The tracked cursor: screen column and row (the status rows counted).
extern int CursorX;
extern int CursorY;
extern char RememberedBackground;   // the digit last sent; ' ' (or 0 at start) for none
extern uint8_t VisibleCount;

// Puts the tracked cursor where the console cursor is.
void TrackConsoleCursor();
void WriteCoded(std::string_view text);
void WriteCodedLine(std::string_view text);
void WriteDirect(std::string_view text);
