// The sysop tool's curses screen: the door's cells and the tool's status line.
#include "tools/sysop/view.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <ncursesw/curses.h>

#include "host/screen_draw.h"

namespace sysop {
namespace {

// Null while curses is not running. Drawing and closing then do nothing, so the setters below may
// be called before the view opens and their values appear once it does.
SCREEN* Screen = nullptr;
host::ScreenImage Shown;
bool HaveScreen = false;
std::string Status;
std::string Note;
// Negative means no note is pending.
int64_t NoteUntilMicros = -1;

// The status line's row: below the door's screen when there is room, else
// the door's last row, and that only while a note shows.
int StatusRow() {
  // Rows count from 0: with a 25-row door screen, 26 lines put the status on row 25, while 25
  // lines lend row 24 to a note and otherwise give -1, no status at all.
  if (LINES > pc::ScreenRows) return pc::ScreenRows;
  return NoteUntilMicros >= 0 ? LINES - 1 : -1;
}

void DrawStatus() {
  const int row = StatusRow();
  if (row < 0) return;
  std::string text = " " + (Note.empty() ? Status : Note);
  // Filling the width makes the reverse bar span the row and overwrites a longer earlier text.
  text.resize(static_cast<size_t>(COLS), ' ');
  attron(A_REVERSE);
  mvaddnstr(row, 0, text.c_str(), COLS);
  attroff(A_REVERSE);
}

void Draw() {
  if (!Screen) return;
  if (HaveScreen) host::DrawCells(Shown.Memory, false, Shown.CursorRow, Shown.CursorColumn, true);
  DrawStatus();
  // Writing the status moved the cursor, so it goes back to the door's position before the
  // refresh.
  if (HaveScreen) move(Shown.CursorRow, Shown.CursorColumn);
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace

bool OpenView(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    error = "TERM is not set";
    return false;
  }
  // The locale must be set before curses starts, or wide characters would not be drawn properly.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  Screen = newterm(term, stdout, stdin);
  if (!Screen) {
    error = std::string("cannot drive a terminal of type ") + term;
    return false;
  }
  set_term(Screen);
  if (LINES < pc::ScreenRows || COLS < pc::ScreenColumns) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "the terminal is %dx%d; the door's screen needs 80x25", COLS, LINES);
    error = reason;
    // Curses already owns the terminal here, so it is given back before the caller gets the
    // reason.
    CloseView();
    return false;
  }
  host::SetUpCellTerminal();
  erase();
  Draw();
  return true;
}

void CloseView() {
  if (!Screen) return;
  endwin();
  delscreen(Screen);
  Screen = nullptr;
}

void SetViewStatus(const std::string& status) {
  Status = status;
  Draw();
}

void ShowViewNote(const std::string& note, int64_t untilMicros) {
  Note = note;
  NoteUntilMicros = untilMicros;
  Draw();
}

int64_t ViewNoteDeadline() { return NoteUntilMicros; }

void ExpireViewNote(int64_t nowMicros) {
  // The note expires at its deadline exactly, not one tick later.
  if (NoteUntilMicros < 0 || nowMicros < NoteUntilMicros) return;
  // On a taller terminal the status text simply replaces the note in the redraw.
  const bool overDoorRow = LINES <= pc::ScreenRows;
  Note.clear();
  NoteUntilMicros = -1;
  if (overDoorRow) host::ForgetDrawnCells();  // the door's row comes back
  Draw();
}

// Keeps a copy, so status changes and resizes can redraw without a new image from the door.
void ShowScreen(const host::ScreenImage& image) {
  Shown = image;
  HaveScreen = true;
  Draw();
}

void ResizeView() {
  host::ForgetDrawnCells();
  erase();
  Draw();
}

}  // namespace sysop
