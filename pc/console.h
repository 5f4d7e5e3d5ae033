// The text console: a window with a cursor and a current attribute,
// character output with wrapping and scrolling, the keyboard and a delay.
// Coordinates are 1-based; cursor positions are relative to the window.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

// Sets the window (screen columns x1..x2, rows y1..y2) and puts the cursor
// at its top left corner; invalid bounds are ignored.
void Window(int x1, int y1, int x2, int y2);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

void ClrScr();  // clears the window with the current attribute, cursor home
void ClrEol();  // clears from the cursor to the window's right edge
int WhereX();
int WhereY();
void GotoXY(int x, int y);  // a position outside the window is ignored

uint8_t TextAttr();
void SetTextAttr(uint8_t attribute);
void TextColor(uint8_t colour);       // (attr AND 70h) OR colour (blink with 80h)
void TextBackground(uint8_t colour);  // (attr AND 8Fh) OR colour shl 4

// Character output at the cursor: CR, LF, BS and BEL act, everything else is
// stored with the current attribute; wraps at the window's right edge and
// scrolls the window at its last row.
void Write(std::string_view text);
void WriteLine(std::string_view text);  // the text, then CR LF

// Everything written through Write is also handed here (the "none" front end
// copies it to standard error; nothing when unset).
extern void (*ConsoleEcho)(std::string_view text);

bool KeyPressed();  // a service point
// Waits for a key; an extended key arrives as 0, then its scan code.
char ReadKey();

// Waits this many emulated milliseconds, taking host events meanwhile.
void Delay(uint32_t milliseconds);

// Resets the console to its start state (whole screen, attribute 07h, cursor
// from the hardware cursor); done by Boot.
void ResetConsole();

}  // namespace pc
