// The tracked cursor: where the door's coded and plain text goes on the
// local screen, as a screen column and row (the status rows counted). Only
// term/tracked_cursor.cpp changes it.
#pragma once

extern int CursorX;
extern int CursorY;

// Puts the tracked cursor where the console cursor is.
void TrackConsoleCursor();
// Only the column, after erasing on the console.
void TrackConsoleColumn();
// Column 1 of the first text row (row 3 under the status line), after a clear.
void HomeTrackedCursor();
// One column back, never before column 1.
void StepTrackedCursorBack();
// One column on; past column 80 to the next row.
void AdvanceTrackedCursor();
// Columns from the tracked cursor to column 80, the cursor's own included.
int ColumnsLeftInRow();
// Column 1 of the next row. Past the last row it stays on the last row and
// the console window scrolls up one line.
void NextTrackedRow();
// The top left, as at start.
void ResetTrackedCursor();
