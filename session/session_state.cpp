// The session layer's reset.
#include "session/session_state.h"

#include <cstring>

#include "session/caller_output.h"
#include "session/capture.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/local_video.h"

void ResetSessionState() {
  CloseCapture();
  std::memset(&NodeConfig, 0, sizeof NodeConfig);
  // Clears the uninterpreted bytes too: WriteDoorInfo stores the whole record, so leftovers from
  // an earlier caller would otherwise reach the next door file.
  std::memset(&DoorInfo, 0, sizeof DoorInfo);
  NodeNumber = 0;
  SystemPath.clear();
  DoorPort = nullptr;
  GraphicsMode.clear();
  ScreenBottom = 0;
  ResetSessionClock();
  CallerStalled = false;
  TextSegment = 0;
  SnowWait = false;
}
