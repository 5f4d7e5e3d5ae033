// SIGHUP as a hang-up: while it is caught, the signal drops the carrier of
// every caller line instead of ending the process. The handler only sets a
// flag, which the lines' modem inputs (asked at every service point) show.
// The machine's idle wait ends at the next tick at the latest, so the drop
// is seen at once or within a tick.
#pragma once

namespace host {

// Installs the handler (without SA_RESTART, so a blocking wait for a caller
// returns at the signal).
void CatchHangupSignal();
// Restores the former disposition and clears the flag.
void ReleaseHangupSignal();

// From now on SIGHUP is ignored, and stays ignored once the handler is
// released: for a door whose program has ended, which a hang-up has
// nothing left to end.
void IgnoreHangupSignal();

// Whether SIGHUP has come since the handler was installed.
bool HangupSignalled();

}  // namespace host
