#include "term/output.h"

#include <string>

#include "pc/console.h"
#include "pc/cpu.h"
#include "pc/len_string.h"
#include "serial/port.h"
#include "serial/port_wait.h"
#include "session/caller_output.h"
#include "session/capture.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "term/ansi.h"
#include "term/tracked_cursor.h"

namespace {

// One byte into the caller's ring, a backspace widened to BS, space, BS.
void PutOnPort(char c) {
  WaitForOutputRoom();
  uint8_t byte = static_cast<uint8_t>(c);
  if (byte == '\b') {
    Driver.PutChar(DoorPort, '\b');
    Driver.PutChar(DoorPort, ' ');
    Driver.PutChar(DoorPort, '\b');
  } else {
    Driver.PutChar(DoorPort, byte);
  }
}

// Queues the bytes on the caller's port; what a stalled caller's full ring
// refuses is dropped by the port. While the ring has room for a widened
// byte, interrupts are held, so the transmitter takes the whole run in one
// interrupt instead of one per byte; the same bytes go out in the same order.
// Near a full ring they are let through before each byte, as the wait for
// room needs the transmitter running.
void QueueOnPort(std::string_view text) {
  bool wasEnabled = pc::DisableInterrupts();
  for (char c : text) {
    if (OutputFree(DoorPort) < 3) {
      pc::RestoreInterrupts(wasEnabled);
      PutOnPort(c);
      wasEnabled = pc::DisableInterrupts();
    } else {
      PutOnPort(c);
    }
  }
  pc::RestoreInterrupts(wasEnabled);
}

}  // namespace

void SendRemote(std::string_view text) {
  if (!DoorInfo.LocalLogin) QueueOnPort(text);
  if (DoorInfo.CaptureOn) WriteCapture(text);
}

void WritePlain(std::string_view whole) {
  std::string_view text = whole.substr(0, pc::MaxTextLength);
  SendRemote(text);
  for (char c : text) AnsiFeed(static_cast<uint8_t>(c));
  TrackConsoleCursor();
}

void WritePlainLine(std::string_view text) {
  WritePlain(pc::Cut(std::string(text) + "\r\n", pc::MaxTextLength));
}

void EraseChars(uint8_t n) {
  for (int i = 0; i < n; ++i) {
    pc::Write("\b \b");
    SendRemote("\b \b");
  }
  TrackConsoleColumn();
}
