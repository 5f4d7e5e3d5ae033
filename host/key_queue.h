// The host key queue: keys typed at the terminal or through the sysop socket
// wait here and enter the BIOS keyboard buffer as the program takes keys, so
// a typed line is never lost to the buffer's 15 places.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// Keys beyond this many waiting are refused.
constexpr size_t KeyQueueCapacity = 4096;

size_t KeyQueueRoom();
// Appends a keystroke; false (and nothing queued) when the queue is full.
bool QueueKeystroke(uint16_t keystroke);
// The oldest keystroke; false when none waits. Installed as pc::HostKeyQueueTake.
bool TakeQueuedKeystroke(uint16_t& keystroke);

}  // namespace host
