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

constexpr uint16_t WidestByte = 3;  // a backspace goes out as three bytes

// One byte into the caller's ring, a backspace widened to BS, space, BS;
// answers the bytes it took.
uint16_t PutWidened(char c) {
  uint8_t byte = static_cast<uint8_t>(c);
  if (byte != '\b') {
    Driver.PutChar(DoorPort, byte);
    return 1;
  }
  Driver.PutChar(DoorPort, '\b');
  Driver.PutChar(DoorPort, ' ');
  Driver.PutChar(DoorPort, '\b');
  return WidestByte;
}

// A writer's run of texts held together (HoldRemoteRun).
bool runHeld;
bool runWasEnabled;

// Queues the bytes on the caller's port; what a stalled caller's full ring
// refuses is dropped by the port. While the ring has room for a widened
// byte, bytes go in with interrupts held, so the transmitter takes the whole
// run in one interrupt instead of one per byte; the same bytes go out in the
// same order. The ring only fills while they are held, so the wait for room
// is asked once per run (it cannot wait then, and a drained ring it notes
// stays drained). Near a full ring each byte waits as it comes, with the
// transmitter running.
void QueueOnPort(std::string_view text) {
  if (runHeld && OutputFree(DoorPort) < text.size() * WidestByte) EndRemoteRun();
  size_t i = 0;
  while (i < text.size()) {
    uint16_t room = OutputFree(DoorPort);
    if (room < WidestByte) {
      WaitForOutputRoom();
      PutWidened(text[i++]);
      continue;
    }
    bool wasEnabled = pc::DisableInterrupts();
    WaitForOutputRoom();
    for (; i < text.size() && room >= WidestByte; ++i) room -= PutWidened(text[i]);
    pc::RestoreInterrupts(wasEnabled);
  }
}

}  // namespace

void HoldRemoteRun() {
  if (runHeld) return;
  runWasEnabled = pc::DisableInterrupts();
  runHeld = true;
}

void EndRemoteRun() {
  if (!runHeld) return;
  runHeld = false;
  pc::RestoreInterrupts(runWasEnabled);
}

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
