// The text console: a window on the displayed text segment whose cursor is
// the page-0 hardware cursor, so a placement through INT 10h moves it too.
#include "pc/console.h"

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {

void (*ConsoleEcho)(std::string_view text) = nullptr;

namespace {
// The window in 0-based screen coordinates, inclusive.
int left, top, right, bottom;
uint8_t attribute = 0x07;
int pendingScanCode = -1;  // the second half of an extended key (-1: none)

// Two bytes a cell, the character low and the attribute high: row 4, column 9 is (4 * 80 + 9) * 2
// = 658.
uint16_t Offset(int row, int column) { return static_cast<uint16_t>((row * ScreenColumns + column) * 2); }

void Fill(int row, int fromColumn, int toColumn) {
  uint16_t blank = attribute << 8 | ' ';
  // ClrEol starts from the cursor, which INT 10h can place right of the window; the test then
  // makes it clear nothing instead of passing a count below 1.
  if (fromColumn <= toColumn) FillVideoWords(DisplayedSegment(), Offset(row, fromColumn), toColumn - fromColumn + 1, blank);
}

void ScrollUp() {
  uint16_t seg = DisplayedSegment();
  // Rows go from the top down so that each is read before it is overwritten; whole words move, so
  // colours travel with their text.
  for (int r = top; r < bottom; ++r)
    for (int c = left; c <= right; ++c) StoreVideoWord(seg, Offset(r, c), LoadVideoWord(seg, Offset(r + 1, c)));
  Fill(bottom, left, right);
}
}  // namespace

void ResetConsole() {
  left = top = 0;
  right = ScreenColumns - 1;
  bottom = ScreenRows - 1;
  attribute = 0x07;
  pendingScanCode = -1;
}

void Window(int x1, int y1, int x2, int y2) {
  // All bounds are tested before one is stored, so a refused call keeps the old window and cursor.
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > ScreenColumns || y2 > ScreenRows) return;
  left = x1 - 1;
  top = y1 - 1;
  right = x2 - 1;
  bottom = y2 - 1;
  SetHardwareCursor(top, left);
}

int WindowLeft() { return left + 1; }
int WindowTop() { return top + 1; }
int WindowRight() { return right + 1; }
int WindowBottom() { return bottom + 1; }

void ClrScr() {
  for (int r = top; r <= bottom; ++r) Fill(r, left, right);
  SetHardwareCursor(top, left);
}

void ClrEol() { Fill(CursorRow(), CursorColumn(), right); }

int WhereX() { return CursorColumn() - left + 1; }
int WhereY() { return CursorRow() - top + 1; }

void GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > right - left + 1 || y > bottom - top + 1) return;
  SetHardwareCursor(top + y - 1, left + x - 1);
}

uint8_t TextAttr() { return attribute; }
void SetTextAttr(uint8_t a) { attribute = a; }
// 70h keeps only the background, so blinking ends unless the colour brings 80h: 9Fh with colour 2
// becomes 12h.
void TextColor(uint8_t colour) { attribute = (attribute & 0x70) | (colour & 0x8F); }
// 8Fh keeps the blink bit and the foreground: 8Eh with colour 4 becomes CEh.
void TextBackground(uint8_t colour) { attribute = (attribute & 0x8F) | (colour & 0x07) << 4; }

void Write(std::string_view text) {
  if (ConsoleEcho != nullptr) ConsoleEcho(text);
  // The position is tracked in locals and the hardware cursor is moved once, after the whole text.
  int row = CursorRow(), column = CursorColumn();
  uint16_t seg = DisplayedSegment();
  for (char ch : text) {
    switch (ch) {
      case '\r': column = left; break;
      // A line feed keeps the column; only CR returns to the left edge.
      case '\n': ++row; break;
      case '\b':
        if (column > left) --column;
        break;
      case '\a': break;
      default:
        StoreVideoWord(seg, Offset(row, column), attribute << 8 | static_cast<uint8_t>(ch));
        // Wrapping happens when the last cell is filled, not at the next character, so filling the
        // bottom right cell scrolls at once.
        if (++column > right) {
          column = left;
          ++row;
        }
    }
    // Tested after each character, so one text can scroll many times. A cursor that started below
    // the window is also brought back to its last row here.
    if (row > bottom) {
      ScrollUp();
      row = bottom;
    }
  }
  SetHardwareCursor(row, column);
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

bool KeyPressed() {
  Service();
  return pendingScanCode >= 0 || !KeyboardBufferEmpty();
}

char ReadKey() {
  // The kept scan code goes out before the buffer is looked at, so nothing can come between the 0
  // and its second half.
  if (pendingScanCode >= 0) {
    char scan = static_cast<char>(pendingScanCode);
    pendingScanCode = -1;
    return scan;
  }
  while (KeyboardBufferEmpty()) Service();
  uint16_t k = KeyboardBufferTake();
  // Keystroke 4400h returns 0 now and 44h at the next call.
  if ((k & 0xFF) == 0) pendingScanCode = k >> 8;
  return static_cast<char>(k & 0xFF);
}

// The wait ends at a host time, so the scale is applied first: 400 ms at scale 4 is 100000 host
// microseconds.
void Delay(uint32_t milliseconds) { WaitUntil(HostNow() + EmulatedMillisToHostMicros(milliseconds)); }

}  // namespace pc
