/*
 * Carries out the sysop's keys from inside the key poll. RunSysopKey tries the macro range first,
 * then the local cursor keys, then the switch. Handlers that change what the status line shows
 * redraw it afterwards. Macros and chat also interrupt the key wait, so a line being read ends
 * early.
 */
#include "term/sysop_keys.h"

#include "pc/console.h"
#include "pc/log.h"
#include "pc/program.h"
#include "pc/video.h"
#include "session/capture.h"
#include "session/door_shutdown.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/status_line.h"
#include "term/chat.h"
#include "term/coded_writer.h"
#include "term/keys.h"

namespace {

constexpr int16_t TimeStepSeconds = 300;
// The range covers twenty keys: 54h picks macro 0 and 67h macro 19.
constexpr uint8_t FirstMacroScan = 0x54;
constexpr uint8_t LastMacroScan = 0x67;

void RedrawFlags() {
  if (DoorInfo.StatusLineOn) DrawStatus(5);
}

void ToggleFlag(uint8_t& flag) {
  flag = !flag;
  RedrawFlags();
}

void ToggleChat() {
  InterruptKeyWait();
  ToggleSysopChat();
  InterruptKeyWait();
}

void ToggleCapture() {
  DoorInfo.CaptureOn = !DoorInfo.CaptureOn;
  if (DoorInfo.CaptureOn)
    OpenCapture();
  else
    CloseCapture();
  RedrawFlags();
}

// Shows or hides the status line; the console cursor stays over the same
// screen position, and the tracked cursor follows it.
void ToggleStatusLine() {
  // Both are relative to the window and must be read before it changes. Row 5 of the window that
  // starts at row 3 is screen row 7, hence plus 2 on hiding and minus 2 on showing.
  int column = pc::WhereX();
  int row = pc::WhereY();
  if (DoorInfo.StatusLineOn) {
    DoorInfo.StatusLineOn = 0;
    pc::Window(1, 1, pc::ScreenColumns, pc::ScreenRows);
    DrawStatus(6);
    pc::GotoXY(column, row + 2);
  } else {
    DoorInfo.StatusLineOn = 1;
    SetTextWindow();
    DrawStatus(4);
    DrawStatus(1);
    pc::GotoXY(column, row - 2);
  }
  TrackConsoleCursor();
}

void AdjustTime(const char* key, int16_t seconds) {
  AdjustTimeLimit(seconds);
  if (DoorInfo.StatusLineOn) DrawStatus(3);
  // SecondsLeft is asked after the adjustment, so the log has the new time left.
  pc::Log(TimeAdjustedEvent(key, seconds, SecondsLeft()));
}

}  // namespace

void EndDoor(DoorEnd reason) {
  NoteDoorEnd(reason);
  DoorShutdown();
  pc::Halt(0);
}

void RunSysopKey(uint8_t scanCode) {
  if (scanCode >= FirstMacroScan && scanCode <= LastMacroScan) {
    WriteCoded(NodeConfig.SysopMacros[scanCode - FirstMacroScan].Text());
    InterruptKeyWait();
    return;
  }
  if (NoteLocalCursorKey(scanCode)) return;
  switch (scanCode) {
    case 0x3B: ToggleChat(); break;
    case 0x49: AdjustTime("PgUp", TimeStepSeconds); break;
    case 0x51: AdjustTime("PgDn", -TimeStepSeconds); break;
    case 0x1E:
      GraphicsMode = GraphicsMode == "ANS" ? "ASC" : "ANS";
      RedrawFlags();
      break;
    case 0x1F: ToggleFlag(DoorInfo.FlagS); break;
    case 0x21: ToggleFlag(DoorInfo.FlagF); break;
    case 0x2E: ToggleFlag(DoorInfo.FlagC); break;
    case 0x10: ToggleCapture(); break;
    case 0x23:
      pc::Log("sysop key Alt-H");
      EndDoor(DoorEnd::SysopHangup);
    // No break is needed: EndDoor does not return.
    case 0x2D:
      pc::Log("sysop key Alt-X");
      EndDoor(DoorEnd::SysopExit);
    case 0x44: ToggleStatusLine(); break;
  }
}
