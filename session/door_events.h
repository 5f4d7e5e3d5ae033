// The door's start and end in the log (how the caller came; why and how the
// door ended), and the texts of the other events that carry figures.
#pragma once
#include <cstdint>
#include <string>

enum class DoorEnd : uint8_t {
  CallerQuit,
  CarrierLost,
  TimeUsedUp,
  Inactivity,
  SysopExit,    // Alt-X
  SysopHangup,  // Alt-H
  StartupFailure,
};

// Registers the end line: an exit procedure, and the host's stop on a signal.
// Run first in start-up, so that every end is logged.
void WatchDoorEnd();
// The reason the coming end gives (the last one noted counts).
void NoteDoorEnd(DoorEnd reason);
// The shutdown has stored the time left in the door file's limit, which the
// end line then gives as it is.
void NoteTimeLeftStored();
// Logs "start-up failed: REASON" and notes the end as a start-up failure.
void LogStartupFailure(const std::string& reason);
// Logs the start line once the caller and the port are known.
void LogDoorStart();

// The start event: "start: NAME, LINE, N min left" (exposed for tests).
std::string StartEvent(const std::string& caller, const std::string& line, int32_t secondsLeft);
// The end event: "end: REASON, N min used, M min left, exit code C"; without
// the minutes when the caller never started (exposed for tests).
std::string EndEvent(const std::string& reason, bool started, int32_t secondsUsed, int32_t secondsLeft,
                     int exitCode);
// "time adjusted: PgUp +5 min, 65 min left".
std::string TimeAdjustedEvent(const std::string& key, int32_t seconds, int32_t secondsLeft);
// "caller quit", "carrier lost", ... (exposed for tests).
std::string DoorEndText(DoorEnd reason);
// "COM2 (telnet on fd 5)", "COM2 (no line)" or "local" (exposed for tests).
std::string CallerLineText(bool local, uint8_t comPort, const std::string& description);
