/*
 * Draws the status rows as fields at fixed columns, each padded or cut to a fixed width so that a
 * new value wipes out the old one. DrawStatus picks the fields by part number, and they read the
 * door records, the session clock and the free heap at that moment. All text goes through
 * PutStatusText into colour text memory, whatever TextSegment says and without the retrace wait.
 */
#include "session/status_line.h"

#include <cmath>
#include <cstdio>

#include "pc/console.h"
#include "pc/heap.h"
#include "pc/video.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/local_video.h"

namespace {

// The text followed by blanks, cut to exactly n characters.
std::string PadRight(std::string text, size_t n) {
  text.resize(n, ' ');
  return text;
}

// Blanks in front so that the text ends after n characters; a longer text
// keeps its first n.
std::string PadLeft(const std::string& text, size_t n) {
  if (text.size() >= n) return text.substr(0, n);
  return std::string(n - text.size(), ' ') + text;
}

// Rounded to the nearest whole number, halves away from zero, in decimal.
std::string WholeNumber(double amount) {
  // The largest double has 309 digits, so 400 characters hold it with sign and terminator.
  // std::round comes first because %.0f alone would normally turn 2.5 into 2.
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", std::round(amount) + 0.0);  // + 0.0 turns -0 into 0
  return text;
}

char Flag(bool set, char upper) { return set ? upper : static_cast<char>(upper - 'A' + 'a'); }

void PutField(int column, int row, const std::string& text) {
  PutStatusText(column, row, text, NodeConfig.StatusForeground, NodeConfig.StatusBackground);
}

void BlankRows(uint8_t foreground, uint8_t background) {
  std::string blanks(pc::ScreenColumns, ' ');
  PutStatusText(1, 1, blanks, foreground, background);
  PutStatusText(1, 2, blanks, foreground, background);
}

void DrawNames() {
  // Adding 128 sets the attribute's top bit, the blink bit: colour 12 on background 1 gives 16 +
  // 140 = 9Ch.
  uint8_t nameForeground = DoorInfo.SysopPaged ? NodeConfig.PagedForeground + 128 : NodeConfig.StatusForeground;
  PutStatusText(1, 1, PadRight(DoorInfo.UserName.Text(), 28), nameForeground, NodeConfig.StatusBackground);
  PutField(1, 2, PadRight(DoorInfo.UserDetail.Text(), 28));
}

// The division truncates towards zero: 119 seconds show as 1, -30 as 0 and -90 as -1.
void DrawTimeLeft() { PutField(43, 1, "Left: " + PadRight(IntToText(SecondsLeft() / 60), 11)); }

void DrawFlags() {
  std::string letters{Flag(GraphicsMode == "ANS", 'A'), Flag(DoorInfo.FlagS, 'S'), Flag(DoorInfo.FlagC, 'C'),
                      Flag(DoorInfo.CaptureOn, 'Q'), Flag(DoorInfo.FlagF, 'F')};
  PutField(61, 1, "Flags:[" + letters + "-]");
}

void DrawCallerFigures() {
  PutField(30, 1, "SecLvl:[" + PadRight(IntToText(DoorInfo.SecurityLevel), 3) + "]");
  // Takes columns 43 to 61, right up to the DL field at 62, which ends at column 80. A wider text
  // would run into its neighbour, so the cut may cost the count and the closing bracket.
  PutField(43, 2, "UL:" + PadRight(WholeNumber(DoorInfo.UploadAmount) + "(" + IntToText(DoorInfo.UploadCount) + ")", 16));
  PutField(62, 2,
           "DL:" + PadRight(WholeNumber(DoorInfo.DownloadAmount) + "(" + IntToText(DoorInfo.DownloadCount) + ")", 16));
  PutField(30, 2, "CnfAxs:[" + PadRight(UpperCase(DoorInfo.ConferenceAccess.Text()), 3) + "]");
}

void DrawFreeMemory() {
  PutField(76, 1, PadLeft(std::to_string(pc::HeapFreeBytes() / 1000) + "kb", 5));
}

}  // namespace

void PutStatusText(int column, int row, const std::string& text, uint8_t foreground, uint8_t background) {
  StoreTextCells(pc::ColourSegment, text, row, column, static_cast<uint8_t>(background * 16 + foreground), false);
}

void SetTextWindow() {
  // Read before the window changes, since setting a window moves the cursor to its top left
  // corner.
  int x = pc::WhereX(), y = pc::WhereY();
  pc::Window(1, DoorInfo.StatusLineOn ? 3 : 1, pc::ScreenColumns, ScreenBottom);
  pc::GotoXY(x, y);
}

// Part 1 leaves the gaps between fields (columns 29, 42, 60 and 75 of row 1) as they were, so a
// first drawing needs part 4 before it. Part 3 skips the time while no user name is loaded. A
// number without a branch here, such as 2, draws nothing.
void DrawStatus(int part) {
  bool named = DoorInfo.UserName.Length != 0;
  if (part == 1) DrawNames();
  if (part == 1 || (part == 3 && named)) DrawTimeLeft();
  if (part == 1 || part == 5) DrawFlags();
  if (part == 6) BlankRows(0, 0);
  if (part == 4) BlankRows(NodeConfig.StatusForeground, NodeConfig.StatusBackground);
  if (part == 1) DrawCallerFigures();
  if (part == 1 || part == 3) DrawFreeMemory();
}
