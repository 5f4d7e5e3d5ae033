// Fuzzes the UART model with a register stream: the first byte picks the
// UART type, then three-byte steps: a port write, a port read, a byte from
// the caller, a change of the modem inputs, the far end stopping or resuming
// reading, or host time passing.
#include "fuzz/fuzz_door.h"
#include "pc/ports.h"
#include "pc/testing/memory_line.h"
#include "pc/uart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr uint16_t Base = 0x3F8;
  pc::testing::BootTestMachine();
  pc::testing::MemoryLine far;
  pc::AttachUart(Base, 4, static_cast<pc::UartType>(data[0] % 4), pc::testing::LineOf(far));
  for (size_t i = 1; i + 3 <= size; i += 3) {
    const uint8_t op = data[i] % 6, a = data[i + 1], b = data[i + 2];
    switch (op) {
      case 0: pc::Out(Base + a % 8, b); break;
      case 1: pc::In(Base + a % 8); break;
      case 2: pc::testing::Type(far, std::string(1, static_cast<char>(a))); break;
      case 3: pc::testing::SetInputs(far, a & 0xF0, b & 1); break;
      case 4:
        if (a & 1) pc::testing::StopAccepting(far);
        else pc::testing::ResumeAccepting(far);
        break;
      case 5:
        pc::testing::AdvanceHostMicros(int64_t{a} * 100);
        pc::TakeHostEvents();
        break;
    }
  }
  pc::DetachAllUarts();
  pc::PowerOff();
  return 0;
}
