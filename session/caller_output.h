// The waits for the caller's output ring. A caller who stops reading costs
// the door one wait in vain, not one per byte or per text: after it no
// output to that caller is waited for until the ring has drained, so the
// time limit, inactivity, the carrier and the sysop's keys act as usual.
#pragma once

// Set once a wait has passed in vain with the ring still full; cleared when
// the ring is found empty.
extern bool CallerStalled;

// Before a byte goes to a full ring: waits up to 100 ticks for the caller to
// take it, unless the caller is stalled.
void WaitForOutputRoom();
// At the end: waits up to 100 ticks for the ring to drain, unless the caller
// is stalled.
void DrainCallerOutput();
