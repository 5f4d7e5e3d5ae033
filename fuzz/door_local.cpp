// Fuzzes the whole door driven from the local keyboard: the first byte
// chooses the caller's drop-file options, the rest are keystrokes (a 0 byte
// makes the next one an extended key's scan code). The sysop's Alt-X after
// them ends the run at once, but for one first byte in 16, which leaves the
// end to the idle limit (five minutes of fake time: slow).
#include "app/door_main.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  NodeCaller options = DemoCaller();
  options.Ansi = data[0] & 1;
  options.StatusLine = data[0] & 2;
  options.Capture = data[0] & 4;
  options.TimeLimit = data[0] & 8 ? 60 : 3600;
  fuzz::BootOnFreshBbs(options);
  fuzz::QueueKeysFrom(fuzz::Text(data + 1, size - 1));
  if ((data[0] & 0xF0) != 0xF0) pc::testing::QueueKey(fuzz::AltX);
  fuzz::RunAndPowerOff(DoorMain);
  return 0;
}
