#include "term/keys.h"

#include <algorithm>

#include "pc/bios.h"
#include "pc/door_status.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "serial/port.h"
#include "serial/port_wait.h"
#include "serial/tick_timer.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/status_line.h"
#include "term/chat.h"
#include "term/coded_writer.h"
#include "term/output.h"
#include "term/sysop_keys.h"

bool KeyUp, KeyDown, KeyLeft, KeyRight, KeyHome, KeyEnd;
bool KeyInterrupted;
bool LastKeyLocal;

namespace {

// How long the two bytes after a caller's ESC may take: about half a second.
constexpr int32_t EscapeWaitTicks = 9;

// The two bytes of a caller's cursor key after ESC. Bytes that come in time
// are consumed whatever they are; a lone ESC leaves no direction flag.
void ReadCursorKeyTail() {
  uint8_t tail[2];
  int count = 0;
  EventTimer timer;
  NewTimer(timer, EscapeWaitTicks);
  while (count < 2) {
    CheckCarrier();
    if (Driver.CharReady(DoorPort))
      Driver.GetChar(DoorPort, tail[count++]);
    else if (TimerExpired(timer))
      return;
    else
      pc::ReleaseTimeSlice(TicksUntilExpired(timer));
  }
  if (tail[0] != '[') return;
  switch (tail[1]) {
    case 'A': KeyUp = true; break;
    case 'B': KeyDown = true; break;
    case 'C': KeyRight = true; break;
    case 'D': KeyLeft = true; break;
    case 'H': KeyHome = true; break;
    case 'K': KeyEnd = true; break;
  }
}

uint8_t ReadLocalKey() {
  uint8_t key = static_cast<uint8_t>(pc::ReadKey());
  LastKeyLocal = true;
  if (key == 27 && ChatActive) {
    KeyInterrupted = true;
    EndChat();
  } else if (key == 0 && pc::KeyPressed()) {
    RunSysopKey(static_cast<uint8_t>(pc::ReadKey()));
  }
  return key;
}

void CheckTime() {
  pc::TheDoorStatus.SecondsLeft = SecondsLeft();
  pc::TheDoorStatus.AtTicks = pc::ReadBiosTicks();
  if (TimeUsedUp()) EndDoor(DoorEnd::TimeUsedUp);
  if (TakeTimeWarning()) WriteCoded("\r\nWarning only 2 minutes left!!!\r\n\n");
  RearmTimeWarning();
  if (Inactive()) EndDoor(DoorEnd::Inactivity);
  if (StatusRefreshDue() <= 0) {
    if (DoorInfo.StatusLineOn) DrawStatus(3);
    NoteStatusRefreshed();
  }
}

// When a poll finds no key, the machine sleeps until the caller or the sysop
// does something, or until the first tick at which the time checks act.
void SleepUntilKeyOrTime() {
  pc::ReleaseTimeSlice(std::max<int64_t>(TicksUntilTimeCheck(pc::ReadBiosTicks()), 1));
  KeepSleptStatusRefreshes(pc::ReadBiosTicks());
}

}  // namespace

bool CallerGone() { return !DoorInfo.LocalLogin && !CarrierDetect(DoorPort); }

void CheckCarrier() {
  if (!CallerGone()) return;
  DoorInfo.CarrierLost = 1;
  EndDoor(DoorEnd::CarrierLost);
}

uint8_t GetKey() {
  KeyUp = KeyDown = KeyLeft = KeyRight = KeyHome = KeyEnd = false;
  KeyInterrupted = false;
  uint8_t key = 0;
  CheckCarrier();
  if (!DoorInfo.LocalLogin && Driver.CharReady(DoorPort)) {
    Driver.GetChar(DoorPort, key);
    LastKeyLocal = false;
    if (key == 27) ReadCursorKeyTail();
  }
  if (pc::KeyPressed()) key = ReadLocalKey();
  if (key != 0) NoteSessionActivity();
  CheckTime();
  return key;
}

uint8_t WaitKey() {
  uint8_t key = GetKey();
  if (key == 0 && !KeyInterrupted) SleepUntilKeyOrTime();
  return key;
}

void InterruptKeyWait() { KeyInterrupted = true; }

bool NoteLocalCursorKey(uint8_t scanCode) {
  switch (scanCode) {
    case 0x48: KeyUp = true; return true;
    case 0x50: KeyDown = true; return true;
    case 0x4B: KeyLeft = true; return true;
    case 0x4D: KeyRight = true; return true;
    case 0x47: KeyHome = true; return true;
    case 0x4F: KeyEnd = true; return true;
    default: return false;
  }
}

void Pause() {
  KeyInterrupted = false;
  WriteCoded("@X02(@X06Pause@X02)@X01...@X02Space to Resume@X06:@X07 ");
  for (;;) {
    uint8_t key = WaitKey();
    if (key == '\r' || key == ' ' || KeyInterrupted) break;
  }
  EraseChars(VisibleCount);
}

void ResetKeys() {
  KeyUp = KeyDown = KeyLeft = KeyRight = KeyHome = KeyEnd = false;
  KeyInterrupted = LastKeyLocal = false;
}
