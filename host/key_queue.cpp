// The host key queue and its refill of the BIOS keyboard buffer.
#include "host/key_queue.h"

#include <deque>

namespace host {
namespace {
std::deque<uint16_t> Waiting;
}

size_t KeyQueueRoom() { return KeyQueueCapacity - Waiting.size(); }

bool QueueKeystroke(uint16_t keystroke) {
  if (Waiting.size() >= KeyQueueCapacity) return false;
  Waiting.push_back(keystroke);
  return true;
}

bool TakeQueuedKeystroke(uint16_t& keystroke) {
  if (Waiting.empty()) return false;
  keystroke = Waiting.front();
  Waiting.pop_front();
  return true;
}

}  // namespace host
