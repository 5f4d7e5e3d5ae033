// The bounded waits for a caller's full output ring, and the stalled caller.
#include "session/caller_output.h"

#include "serial/port_wait.h"
#include "session/door_state.h"

bool CallerStalled = false;

namespace {

constexpr uint16_t DrainWaitTicks = 100;

bool StillStalled() {
  if (CallerStalled && OutputUsed(DoorPort) == 0) CallerStalled = false;
  return CallerStalled;
}

}  // namespace

void WaitForOutputRoom() {
  if (StillStalled() || OutputFree(DoorPort) != 0) return;
  DrainOutput(DoorPort, DrainWaitTicks);
  // A ring that drained a little belongs to a slow caller, who is waited for.
  CallerStalled = OutputFree(DoorPort) == 0;
}

void DrainCallerOutput() {
  if (!StillStalled()) DrainOutput(DoorPort, DrainWaitTicks);
}
