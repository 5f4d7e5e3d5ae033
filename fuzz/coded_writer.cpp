// Fuzzes the colour-code writer: lines of any bytes, coded or not, written
// on a started door's screens (a local caller with the status line).
#include "fuzz/fuzz_door.h"
#include "session/door_startup.h"
#include "term/coded_writer.h"

static std::string_view Input;

static void WriteInput() {
  DoorInit();
  std::string_view rest = Input;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    WriteCoded(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  pc::Halt(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BootOnFreshBbs();
  pc::testing::QueueText(std::string(32, ' '));  // answers to pause codes
  Input = fuzz::Text(data, size);
  fuzz::RunAndPowerOff(WriteInput);
  return 0;
}
