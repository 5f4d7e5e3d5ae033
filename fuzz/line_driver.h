// Drives a line filter over an in-memory line from fuzz input: each step is
// an operation byte and a length byte, the caller sending bytes, the door
// reading or writing, or the far end stopping or resuming reading.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/line.h"
#include "pc/testing/memory_line.h"

namespace fuzz {

// Runs the steps on `filter` (wrapped round `far`), then closes it.
inline void DriveLine(pc::Line filter, pc::testing::MemoryLine& far, std::string_view steps) {
  uint8_t buffer[256];
  while (steps.size() >= 2) {
    const uint8_t op = static_cast<uint8_t>(steps[0]) % 5;
    const size_t length = static_cast<uint8_t>(steps[1]);
    steps.remove_prefix(2);
    const std::string_view bytes = steps.substr(0, length);
    switch (op) {
      case 0:  // the caller sends
        pc::testing::Type(far, bytes);
        steps.remove_prefix(bytes.size());
        break;
      case 1:  // the door writes
        filter.Ops->Write(filter.State, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        steps.remove_prefix(bytes.size());
        break;
      case 2:  // the door reads
        filter.Ops->Read(filter.State, buffer, length);
        break;
      case 3:  // the far end stops or resumes reading
        if (length % 2) pc::testing::StopAccepting(far);
        else pc::testing::ResumeAccepting(far);
        break;
      case 4:  // line settings and a break
        filter.Ops->SetFrame(filter.State, length * 300, static_cast<uint8_t>(length & 0x3F));
        filter.Ops->SetModemOutputs(filter.State, length & 1, length & 2);
        if (length & 4) filter.Ops->SendBreak(filter.State);
        filter.Ops->ModemInputs(filter.State);
        break;
    }
  }
  filter.Ops->Close(filter.State);
}

}  // namespace fuzz
