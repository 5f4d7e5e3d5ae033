// Host signals taken in at service points: the handler only notes the signal
// in a pipe; the action runs at the next service point, in the one thread,
// where it may touch anything.
#pragma once

namespace host {

// Catches the signal from now on and runs the action for each arrival.
void WatchSignal(int signal, void (*action)(int signal));
// Puts the default handling back for every watched signal.
void StopWatchingSignals();

}  // namespace host
