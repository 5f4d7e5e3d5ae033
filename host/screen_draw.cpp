// Drawing the PC's 80x25 text cells on the curses screen: colours or the
// monochrome renditions, blink, CP437 glyphs, only changed cells again.
#include "host/screen_draw.h"

#include <cstdio>

#include <ncursesw/curses.h>

#include "host/cp437.h"

namespace host {
namespace {

// The cells as last drawn, so that only changed cells are drawn again.
uint16_t Drawn[pc::ScreenRows][pc::ScreenColumns];
bool DrawnValid = false;
bool DrawnMono = false;
int DrawnCursor = -1;  // curs_set value last set

// Sixteen: a pair for every foreground; EightWithBold: bright ones in bold;
// Mono: no colours at all.
enum class Palette { Mono, EightWithBold, Sixteen } Colours = Palette::Mono;

constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The curses rendition of a PC attribute: colour pairs on a colour adapter,
// underline and reverse for the monochrome adapter's attributes (mode 7).
attr_t Rendition(uint8_t attribute, bool mono, short& pair) {
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 7;
  attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (mono || Colours == Palette::Mono) {
    if (bg == 7 && (fg & 7) == 0) return attrs | A_REVERSE;
    if (mono && (fg & 7) == 1) attrs |= A_UNDERLINE;
    if (!mono && bg != 0) attrs |= A_REVERSE;
    return (fg & 8) ? attrs | A_BOLD : attrs;
  }
  if (Colours == Palette::Sixteen) {
    pair = static_cast<short>(1 + bg * 16 + fg);
    return attrs;
  }
  pair = static_cast<short>(1 + bg * 8 + (fg & 7));
  return (fg & 8) ? attrs | A_BOLD : attrs;
}

void DrawCell(int row, int column, uint16_t word, bool mono) {
  const uint8_t character = word & 0xFF, attribute = word >> 8;
  short pair;
  const attr_t attrs = Rendition(attribute, mono, pair);
  const bool hidden = mono && (attribute & 0x77) == 0;  // black on black on a mono screen
  const char32_t glyph = Cp437Glyph(character);
  wchar_t text[2] = {hidden || glyph == 0 ? L' ' : static_cast<wchar_t>(glyph), 0};
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  mvadd_wch(row, column, &cell);
}

void DrawSizeNotice(int row) {
  char notice[96];
  std::snprintf(notice, sizeof notice, " Quorla needs a terminal of 80x25; this one is %dx%d ", COLS, LINES);
  attron(A_REVERSE);
  mvaddnstr(row, 0, notice, COLS);
  attroff(A_REVERSE);
}

}  // namespace

void SetUpCellTerminal() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  if (!has_colors() || start_color() != OK || COLORS < 8 || COLOR_PAIRS <= 8 * 8) return;
  Colours = COLORS >= 16 && COLOR_PAIRS > 16 * 8 ? Palette::Sixteen : Palette::EightWithBold;
  const int foregrounds = Colours == Palette::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      init_pair(static_cast<short>(1 + bg * foregrounds + fg),
                static_cast<short>(CursesColour[fg & 7] + (fg & 8)), CursesColour[bg]);
    }
  }
}

void DrawCells(const uint8_t* memory, bool mono, int cursorRow, int cursorColumn, bool cursorVisible) {
  if (DrawnMono != mono) DrawnValid = false;
  DrawnMono = mono;
  const bool small = LINES < pc::ScreenRows || COLS < pc::ScreenColumns;
  const int rows = small && LINES <= pc::ScreenRows ? LINES - 1 : pc::ScreenRows;
  const int columns = COLS < pc::ScreenColumns ? COLS : pc::ScreenColumns;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const uint8_t* cell = memory + (row * pc::ScreenColumns + column) * 2;
      const uint16_t word = static_cast<uint16_t>(cell[1] << 8 | cell[0]);
      if (DrawnValid && Drawn[row][column] == word) continue;
      DrawCell(row, column, word, mono);
      Drawn[row][column] = word;
    }
  }
  if (small && !DrawnValid) DrawSizeNotice(LINES - 1);
  DrawnValid = true;
  const int cursor = cursorVisible && cursorRow < rows && cursorColumn < columns ? 1 : 0;
  if (cursor != DrawnCursor) curs_set(cursor), DrawnCursor = cursor;
  if (cursor) move(cursorRow, cursorColumn);
  wnoutrefresh(stdscr);
}

void ForgetDrawnCells() {
  DrawnValid = false;
  DrawnCursor = -1;
}

}  // namespace host
