#include "session/door_shutdown.h"

#include "serial/uart_driver.h"
#include "session/caller_output.h"
#include "session/capture.h"
#include "session/door_events.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"

// The door file is written before the port is drained and closed; the close
// leaves DTR and RTS up, as start-up set the port's options.
void DoorShutdown() {
  if (DoorInfo.CaptureOn) CloseCapture();
  DoorInfo.TimeLimit = SecondsLeft();
  NoteTimeLeftStored();
  WriteDoorInfo(DoorFileName());
  if (!DoorInfo.LocalLogin) {
    DrainCallerOutput();
    DonePort(DoorPort);
  }
}
