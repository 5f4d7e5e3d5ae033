#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>

#include <ncursesw/curses.h>

#include "host/cp437.h"
#include "host/key_queue.h"
#include "host/pc_keys.h"
#include "host/settings.h"
#include "host/signals.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace host {
namespace {

struct KeyCode {
  int Curses;
  uint16_t Keystroke;
};
constexpr KeyCode KeyCodes[] = {
    {KEY_UP, KeyUp},       {KEY_DOWN, KeyDown},         {KEY_LEFT, KeyLeft},     {KEY_RIGHT, KeyRight},
    {KEY_HOME, KeyHome},   {KEY_END, KeyEnd},           {KEY_PPAGE, KeyPgUp},    {KEY_NPAGE, KeyPgDn},
    {KEY_IC, KeyInsert},   {KEY_DC, KeyDelete},         {KEY_ENTER, KeyEnter},   {KEY_BACKSPACE, KeyBackspace},
    {KEY_BTAB, KeyShiftTab},
};

// A curses KEY_ code as a keystroke; 0 for keys the PC has not got. The
// terminal reports Shift-Fn as F(12+n) and Ctrl-Fn as F(24+n).
uint16_t KeystrokeOfKeyCode(int code) {
  for (const KeyCode& key : KeyCodes) {
    if (key.Curses == code) return key.Keystroke;
  }
  const int n = code - KEY_F0;
  if (n >= 1 && n <= 10) return FunctionKey(n);
  if (n >= 13 && n <= 22) return ShiftFunctionKey(n - 12);
  if (n >= 25 && n <= 34) return CtrlFunctionKey(n - 24);
  return 0;
}

uint16_t KeystrokeOfCharacter(uint32_t c) {
  switch (c) {
    case '\r':
    case '\n': return KeyEnter;
    case 0x7F:
    case '\b': return KeyBackspace;
  }
  uint8_t byte;
  return Cp437FromGlyph(c, byte) ? PlainKey(byte) : 0;
}

uint16_t KeystrokeOf(bool isKeyCode, uint32_t key) {
  return isKeyCode ? KeystrokeOfKeyCode(static_cast<int>(key)) : KeystrokeOfCharacter(key);
}

bool IsLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

SCREEN* Screen = nullptr;
TerminalKeys Keys;
bool TerminalGone = false;  // hung up: nothing more to read or draw

// The screen as last drawn, so that only changed cells are drawn again.
uint16_t Drawn[pc::ScreenRows][pc::ScreenColumns];
bool DrawnValid = false;
bool DrawnMono = false;
uint64_t DrawnGeneration = 0;
int DrawnCursor = -1;  // curs_set value last set

// Sixteen: a pair for every foreground; EightWithBold: bright ones in bold;
// Mono: no colours at all.
enum class Palette { Mono, EightWithBold, Sixteen } Colours = Palette::Mono;

constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void SetUpColours() {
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

void DrawScreen() {
  if (!Screen || TerminalGone) return;
  const bool mono = pc::VideoMode() == 7;
  if (DrawnValid && DrawnMono == mono && DrawnGeneration == pc::ScreenGeneration()) return;
  if (DrawnMono != mono) DrawnValid = false;
  DrawnMono = mono;
  DrawnGeneration = pc::ScreenGeneration();
  const bool small = LINES < pc::ScreenRows || COLS < pc::ScreenColumns;
  const int rows = small && LINES <= pc::ScreenRows ? LINES - 1 : pc::ScreenRows;
  const int columns = COLS < pc::ScreenColumns ? COLS : pc::ScreenColumns;
  const uint8_t* memory = pc::TextMemory(pc::DisplayedSegment());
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
  const int cursorRow = pc::CursorRow(), cursorColumn = pc::CursorColumn();
  const int cursor = pc::CursorVisible() && cursorRow < rows && cursorColumn < columns ? 1 : 0;
  if (cursor != DrawnCursor) curs_set(cursor), DrawnCursor = cursor;
  if (cursor) move(cursorRow, cursorColumn);
  wnoutrefresh(stdscr);
  doupdate();
}

void Redraw() {
  DrawnValid = false;
  erase();
  DrawScreen();
}

// SIGWINCH: curses learns the new size from us (it pushes KEY_RESIZE, which
// only redraws once more).
void Resized(int) {
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }
  Redraw();
}

short WatchedEvents(void*) { return TerminalGone ? 0 : POLLIN; }

bool TakeKeys(void*, short revents) {
  bool changed = false;
  uint16_t keystroke;
  if (ExpireEscape(Keys, pc::HostNow(), keystroke)) changed = QueueKeystroke(keystroke);
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) TerminalGone = true;
  if (!(revents & POLLIN) || TerminalGone) return changed;
  wint_t key;
  int kind;
  while ((kind = wget_wch(stdscr, &key)) != ERR) {
    if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
      Redraw();
      continue;
    }
    uint16_t out[2];
    const int count = TranslateTerminalKey(Keys, kind == KEY_CODE_YES, key, pc::HostNow(), out);
    for (int i = 0; i < count; ++i) changed |= QueueKeystroke(out[i]);
  }
  return changed;
}

int64_t EscapeDeadline(void*) { return Keys.EscapePending ? Keys.EscapeAtMicros + AltEscapeMicros : -1; }

// The text of one screen row as UTF-8, trailing blanks left out.
std::string RowText(const uint8_t* memory, int row) {
  std::string text;
  size_t kept = 0;
  for (int column = 0; column < pc::ScreenColumns; ++column) {
    const uint8_t character = memory[(row * pc::ScreenColumns + column) * 2];
    const char32_t glyph = Cp437Glyph(character);
    AppendUtf8(text, glyph == 0 ? U' ' : glyph);
    if (character != 0 && character != ' ' && character != 0xFF) kept = text.size();
  }
  text.resize(kept);
  return text;
}

void WriteScreenText() {
  const uint8_t* memory = pc::TextMemory(pc::DisplayedSegment());
  std::string rows[pc::ScreenRows];
  int last = -1;
  for (int row = 0; row < pc::ScreenRows; ++row) {
    rows[row] = RowText(memory, row);
    if (!rows[row].empty()) last = row;
  }
  for (int row = 0; row <= last; ++row) std::printf("%s\n", rows[row].c_str());
  std::fflush(stdout);
}

}  // namespace

int TranslateTerminalKey(TerminalKeys& keys, bool isKeyCode, uint32_t key, int64_t nowMicros,
                         uint16_t out[2]) {
  int count = 0;
  if (keys.EscapePending) {
    keys.EscapePending = false;
    if (!isKeyCode && IsLetter(key)) {
      out[0] = AltLetterKey(static_cast<char>(key));
      return 1;
    }
    out[count++] = KeyEsc;
  }
  if (!isKeyCode && key == 0x1B) {
    keys.EscapePending = true;
    keys.EscapeAtMicros = nowMicros;
    return count;
  }
  if (const uint16_t keystroke = KeystrokeOf(isKeyCode, key)) out[count++] = keystroke;
  return count;
}

bool ExpireEscape(TerminalKeys& keys, int64_t nowMicros, uint16_t& keystroke) {
  if (!keys.EscapePending || nowMicros < keys.EscapeAtMicros + AltEscapeMicros) return false;
  keys.EscapePending = false;
  keystroke = KeyEsc;
  return true;
}

bool OpenTerminal(const Settings& settings, std::string& error) {
  if (settings.Term.empty()) {
    error = "TERM is not set";
    return false;
  }
  // The screen shows CP437 glyphs as Unicode, so curses writes UTF-8.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  WatchSignal(SIGWINCH, Resized);  // before curses, which then leaves SIGWINCH to us
  Screen = newterm(settings.Term.c_str(), stdout, stdin);
  if (!Screen) {
    error = "cannot drive a terminal of type " + settings.Term;
    return false;
  }
  set_term(Screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  SetUpColours();
  pc::ScreenObserver = DrawScreen;
  pc::AddHostSource({STDIN_FILENO, WatchedEvents, TakeKeys, &Keys, EscapeDeadline});
  DrawScreen();
  return true;
}

void CloseTerminal() {
  if (!Screen) return;
  pc::ScreenObserver = nullptr;
  pc::RemoveHostSource(&Keys);
  endwin();
  delscreen(Screen);
  Screen = nullptr;
  WriteScreenText();
}

}  // namespace host
