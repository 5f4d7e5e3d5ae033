// The door's own terminal front end: the displayed screen drawn as it
// changes, the terminal's keys queued as PC keys, resizes and hang-ups.
#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>

#include <ncursesw/curses.h>

#include "host/cp437.h"
#include "host/key_queue.h"
#include "host/screen_draw.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/terminal_keys.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace host {
namespace {

SCREEN* Screen = nullptr;
TerminalKeys Keys;
bool TerminalGone = false;  // hung up: nothing more to read or draw

uint64_t DrawnGeneration = 0;
bool DrawnOnce = false;

void DrawScreen() {
  if (!Screen || TerminalGone) return;
  if (DrawnOnce && DrawnGeneration == pc::ScreenGeneration()) return;
  DrawnOnce = true;
  DrawnGeneration = pc::ScreenGeneration();
  DrawCells(pc::TextMemory(pc::DisplayedSegment()), pc::VideoMode() == 7, pc::CursorRow(), pc::CursorColumn(),
            pc::CursorVisible());
  doupdate();
}

void Redraw() {
  ForgetDrawnCells();
  erase();
  DrawnOnce = false;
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

int64_t EscapeDue(void*) { return EscapeDeadline(Keys); }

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
  SetUpCellTerminal();
  pc::ScreenObserver = DrawScreen;
  pc::AddHostSource({STDIN_FILENO, WatchedEvents, TakeKeys, &Keys, EscapeDue});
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
