// SIGHUP as a hang-up: while it is caught, the signal drops the carrier of
// every caller line instead of ending the process. The handler only sets a
// flag and writes to a pipe, whose read end wakes the machine.
#pragma once

namespace host {

// Installs the handler and makes the pipe (once; again after a release).
void CatchHangupSignal();
// Restores the former disposition, closes the pipe and clears the flag.
void ReleaseHangupSignal();

// Whether SIGHUP has come since the handler was installed.
bool HangupSignalled();
// The pipe's read end, readable once SIGHUP has come (-1 when not caught).
int HangupWakeFd();

}  // namespace host
