#include "term/output.h"

#include <string>

#include "pc/console.h"
#include "pc/len_string.h"
#include "serial/port.h"
#include "session/caller_output.h"
#include "session/capture.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "term/ansi.h"
#include "term/tracked_cursor.h"

namespace {

// Queues the bytes on the caller's port; what a stalled caller's full ring
// refuses is dropped by the port.
void QueueOnPort(std::string_view text) {
  for (char c : text) {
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
