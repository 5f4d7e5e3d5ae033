// Drives a line filter over an in-memory line from fuzz input: each step is
// an operation byte and a length byte, the caller sending bytes, the door
// reading or writing, or the far end stopping or resuming reading.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/line.h"
#include "pc/machine.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/test_machine.h"

namespace fuzz {

// The door's end: takes what it is allowed to at each host poll.
struct DoorEnd {
  size_t Room = 0;
};

// Runs the steps on a buffered line with `filter` over `far`, then closes it.
inline void DriveLine(pc::Filter filter, pc::testing::MemoryLine& far, std::string_view steps) {
  pc::testing::BootTestMachine();
  DoorEnd door;
  pc::Line line = pc::testing::LineOf(far);
  line.Filters.push_back(filter);
  pc::BufferedLine* l = pc::OpenLine(
      std::move(line),
      pc::LineDevice{&door, [](void* d) { return static_cast<DoorEnd*>(d)->Room; },
                     [](void*, const uint8_t*, size_t count) { return count > 0; }, [](void*) { return false; },
                     [](void*) { return false; }, [](void*) { return false; }});
  while (steps.size() >= 2) {
    const uint8_t op = static_cast<uint8_t>(steps[0]) % 5;
    const size_t length = static_cast<uint8_t>(steps[1]);
    steps.remove_prefix(2);
    const std::string_view bytes = steps.substr(0, length);
    door.Room = 0;
    switch (op) {
      case 0:  // the caller sends
        pc::testing::Type(far, bytes);
        steps.remove_prefix(bytes.size());
        break;
      case 1:  // the door writes
        pc::LineSend(l, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        steps.remove_prefix(bytes.size());
        break;
      case 2:  // the door reads
        door.Room = length;
        break;
      case 3:  // the far end stops or resumes reading
        if (length % 2) pc::testing::StopAccepting(far);
        else pc::testing::ResumeAccepting(far);
        break;
      case 4:  // line settings and a break
        pc::LineSetFrame(l, length * 300, static_cast<uint8_t>(length & 0x3F));
        pc::LineSetModemOutputs(l, length & 1, length & 2);
        if (length & 4) pc::LineSendBreak(l);
        break;
    }
    pc::TakeHostEvents();
  }
  pc::CloseLine(l);
}

}  // namespace fuzz
