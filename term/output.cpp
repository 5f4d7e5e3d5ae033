#include "term/output.h"

#include <string>

#include "pc/console.h"
#include "pc/len_string.h"
#include "serial/port.h"
#include "serial/port_wait.h"
#include "session/capture.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "term/ansi.h"
#include "term/coded_writer.h"
#include "term/keys.h"

namespace {

constexpr uint16_t FullRingWaitTicks = 100;

// Queues the bytes on the caller's port. A ring that stays full for the
// whole wait belongs to a caller who has stopped reading: the rest of the
// text is handed over without waiting again (the port drops what does not
// fit), so the door keeps answering the sysop and the clock.
void QueueOnPort(std::string_view text) {
  bool waitedInVain = false;
  for (char c : text) {
    if (!waitedInVain && OutputFree(DoorPort) == 0) {
      DrainOutput(DoorPort, FullRingWaitTicks);
      waitedInVain = OutputFree(DoorPort) == 0;
    }
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte == '\b') {
      Driver.PutChar(DoorPort, '\b');
      Driver.PutChar(DoorPort, ' ');
      Driver.PutChar(DoorPort, '\b');
    } else {
      Driver.PutChar(DoorPort, byte);
    }
  }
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
  CursorX = pc::WhereX();
  CursorY = pc::WhereY() + (DoorInfo.StatusLineOn ? 2 : 0);
}

void WritePlainLine(std::string_view text) {
  WritePlain(pc::Cut(std::string(text) + "\r\n", pc::MaxTextLength));
}

void EraseChars(uint8_t n) {
  for (int i = 0; i < n; ++i) {
    pc::Write("\b \b");
    SendRemote("\b \b");
  }
  CursorX = pc::WhereX();
}

void Pause() {
  KeyInterrupted = false;
  WriteCoded("@X02(@X06Pause@X02)@X01...@X02Space to Resume@X06:@X07 ");
  for (;;) {
    uint8_t key = GetKey();
    if (key == '\r' || key == ' ' || KeyInterrupted) break;
  }
  EraseChars(VisibleCount);
}
