// The start and end lines of the log, and the end's reason.
#include "session/door_events.h"

#include <signal.h>

#include <cstring>

#include "pc/dos_file.h"
#include "pc/door_status.h"
#include "pc/log.h"
#include "pc/program.h"
#include "pc/uart.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"

namespace {

DoorEnd Reason = DoorEnd::CallerQuit;  // the end the program comes to by itself
bool Started;  // the start line is out: the caller and the time are known
bool Logged;   // the end line is out
bool TimeLeftStored;  // the shutdown has stored the time left as the limit
pc::ExitProcedure PreviousExitProc;

std::string Minutes(int32_t seconds) { return std::to_string(seconds / 60) + " min"; }

void LogEnd(const std::string& reason, int exitCode) {
  if (Logged) return;
  Logged = true;
  int32_t used = Started ? ElapsedSeconds(SessionClock.StartTicks) : 0;
  // After the shutdown the limit is the time left: what the door file holds.
  int32_t left = !Started ? 0 : TimeLeftStored ? DoorInfo.TimeLimit : SecondsLeft();
  if (left < 0) left = 0;
  pc::Log(EndEvent(reason, Started, used, left, exitCode));
}

// Runs at every end through the exit chain. A run-time error names the file
// operation behind it when the last failed one answered that error.
void LogEndAtExit() {
  pc::ExitProc = PreviousExitProc;
  if (!pc::RunErrorPending()) {
    LogEnd(DoorEndText(Reason), pc::ExitCode);
    return;
  }
  std::string error = "run-time error " + std::to_string(pc::ExitCode);
  const pc::FileFailure& failure = pc::LastFileFailure();
  pc::Log(failure.DosError == pc::ExitCode ? error + ": " + pc::DescribeFileFailure(failure) : error);
  LogEnd(error, pc::ExitCode);
}

void LogEndOnSignal(int signal, int exitCode) {
  const char* name = sigabbrev_np(signal);
  LogEnd("signal " + (name ? "SIG" + std::string(name) : std::to_string(signal)), exitCode);
}

}  // namespace

void WatchDoorEnd() {
  Reason = DoorEnd::CallerQuit;
  Started = Logged = TimeLeftStored = false;
  PreviousExitProc = pc::ExitProc;
  pc::ExitProc = LogEndAtExit;
  pc::OnHostStop = LogEndOnSignal;
}

void NoteDoorEnd(DoorEnd reason) { Reason = reason; }

void NoteTimeLeftStored() { TimeLeftStored = true; }

void LogStartupFailure(const std::string& reason) {
  NoteDoorEnd(DoorEnd::StartupFailure);
  pc::Log("start-up failed: " + reason);
}

void LogDoorStart() {
  std::string line;
  if (!DoorInfo.LocalLogin) line = pc::UartLineDescription(DoorPort->Base);
  pc::TheDoorStatus.Caller = pc::LogText(DoorInfo.UserName.Text());
  pc::Log(StartEvent(pc::TheDoorStatus.Caller,
                     CallerLineText(DoorInfo.LocalLogin, NodeConfig.ComPort, line), SecondsLeft()));
  Started = true;
}

std::string StartEvent(const std::string& caller, const std::string& line, int32_t secondsLeft) {
  return "start: " + caller + ", " + line + ", " + Minutes(secondsLeft) + " left";
}

std::string EndEvent(const std::string& reason, bool started, int32_t secondsUsed, int32_t secondsLeft,
                     int exitCode) {
  std::string text = "end: " + reason;
  if (started) text += ", " + Minutes(secondsUsed) + " used, " + Minutes(secondsLeft) + " left";
  return text + ", exit code " + std::to_string(exitCode);
}

std::string TimeAdjustedEvent(const std::string& key, int32_t seconds, int32_t secondsLeft) {
  return "time adjusted: " + key + " " + (seconds >= 0 ? "+" : "-") + Minutes(seconds < 0 ? -seconds : seconds) +
         ", " + Minutes(secondsLeft) + " left";
}

std::string DoorEndText(DoorEnd reason) {
  switch (reason) {
    case DoorEnd::CallerQuit: return "caller quit";
    case DoorEnd::CarrierLost: return "carrier lost";
    case DoorEnd::TimeUsedUp: return "time used up";
    case DoorEnd::Inactivity: return "inactivity";
    case DoorEnd::SysopExit: return "sysop Alt-X";
    case DoorEnd::SysopHangup: return "sysop Alt-H";
    case DoorEnd::StartupFailure: return "start-up failure";
  }
  return "unknown";
}

std::string CallerLineText(bool local, uint8_t comPort, const std::string& description) {
  if (local) return "local";
  return "COM" + std::to_string(comPort) + " (" + (description.empty() ? "no line" : description) + ")";
}
