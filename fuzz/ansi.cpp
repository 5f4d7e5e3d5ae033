// Fuzzes the local ANSI interpreter: any byte stream fed to the local screen
// of a started door.
#include "fuzz/fuzz_door.h"
#include "session/door_startup.h"
#include "term/ansi.h"

static std::string_view Input;

static void FeedInput() {
  DoorInit();
  for (const char ch : Input) AnsiFeed(static_cast<uint8_t>(ch));
  pc::Halt(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BootOnFreshBbs();
  Input = fuzz::Text(data, size);
  fuzz::RunAndPowerOff(FeedInput);
  return 0;
}
