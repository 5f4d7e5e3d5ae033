#include "term/keys.h"

#include <algorithm>

#include "pc/bios.h"
#include "pc/door_status.h"
#include "pc/key_sequences.h"
#include "pc/keystrokes.h"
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

uint8_t KeyScanCode;
bool KeyInterrupted;
bool LastKeyLocal;

namespace {

// The caller's keys, read across polls: a sequence cut at its time stays
// cut until its rest has come; the BIOS tick of the caller's last byte.
pc::KeySequenceReader CallerKeys;
uint32_t LastCallerByteTicks;

// The caller's next key: a byte, or a whole escape sequence, answered as 27
// with the extended key it names in KeyScanCode. A sequence's bytes are
// taken up to its time from the first ESC, however fast they come; then
// what came is taken as it is, and what follows of it is dropped, until a
// pause of that time. 0 when no byte is there.
uint8_t ReadCallerKey() {
  pc::KeySequenceReader& reader = CallerKeys;
  EventTimer timer;
  bool timing = false;
  for (;;) {
    const bool pending = KeySequencePending(reader);
    if (pending) CheckCarrier();
    pc::KeyRead read;
    if (pending && TimerExpired(timer)) {
      read = pc::EndKeySequence(reader);
    } else if (Driver.CharReady(DoorPort)) {
      uint8_t byte;
      Driver.GetChar(DoorPort, byte);
      LastKeyLocal = false;
      const uint32_t now = pc::ReadBiosTicks();
      if (!pending && now - LastCallerByteTicks >= pc::KeySequenceTicks) pc::EndKeySequence(reader);
      LastCallerByteTicks = now;
      if (byte == 27 && !timing) {
        NewTimer(timer, pc::KeySequenceTicks);
        timing = true;
      }
      read = pc::ReadKeyByte(reader, byte);
    } else if (!pending) {
      return 0;
    } else {
      pc::ReleaseTimeSlice(TicksUntilExpired(timer));
      continue;
    }
    if (read.Kind == pc::KeyReadKind::Byte) return read.Byte;
    if (read.Kind == pc::KeyReadKind::Sequence) {
      KeyScanCode = read.ScanCode;
      return 27;
    }
  }
}

uint8_t ReadLocalKey() {
  KeyScanCode = 0;  // a caller's key in the same poll is not the one answered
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
  KeyScanCode = 0;
  KeyInterrupted = false;
  uint8_t key = 0;
  CheckCarrier();
  if (!DoorInfo.LocalLogin) key = ReadCallerKey();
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
  for (uint16_t key : {pc::KeyUp, pc::KeyDown, pc::KeyLeft, pc::KeyRight, pc::KeyHome, pc::KeyEnd, pc::KeyDelete}) {
    if (pc::ScanCodeOf(key) == scanCode) {
      KeyScanCode = scanCode;
      return true;
    }
  }
  return false;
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
  KeyScanCode = 0;
  KeyInterrupted = LastKeyLocal = false;
  CallerKeys = {};
  LastCallerByteTicks = 0;
}
