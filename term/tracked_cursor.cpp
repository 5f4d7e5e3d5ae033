// The tracked cursor's column and row, and every move of it.
#include "term/tracked_cursor.h"

#include "pc/console.h"
#include "session/door_state.h"
#include "session/drop_files.h"

int CursorX;
int CursorY;

namespace {
constexpr int LastColumn = 80;
int StatusRows() { return DoorInfo.StatusLineOn ? 2 : 0; }
}  // namespace

void TrackConsoleCursor() {
  CursorX = pc::WhereX();
  CursorY = pc::WhereY() + StatusRows();
}

void TrackConsoleColumn() { CursorX = pc::WhereX(); }

void HomeTrackedCursor() {
  CursorX = 1;
  CursorY = 1 + StatusRows();
}

void StepTrackedCursorBack() {
  if (CursorX > 1) --CursorX;
}

void AdvanceTrackedCursor() {
  if (++CursorX > LastColumn) NextTrackedRow();
}

int ColumnsLeftInRow() { return CursorX < LastColumn ? LastColumn - CursorX + 1 : 1; }

// The console's cursor is put on the window's last row before the scroll,
// because direct writes leave it behind.
void NextTrackedRow() {
  CursorX = 1;
  if (CursorY < ScreenBottom) {
    ++CursorY;
    return;
  }
  CursorY = ScreenBottom;
  pc::GotoXY(pc::WhereX(), pc::WindowBottom() - pc::WindowTop() + 1);
  pc::Write("\r\n");
}

void ResetTrackedCursor() { CursorX = CursorY = 1; }
