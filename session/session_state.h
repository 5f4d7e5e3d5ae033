// The session layer's state as a whole.
#pragma once

// Every piece of the session layer's state back to its start: the capture
// closed, the node's records zero, no node, no caller port, no screen rows,
// no session times, no stalled caller, no local video chosen.
void ResetSessionState();
