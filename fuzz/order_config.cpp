// Fuzzes the door's own readers: the input cut into the caller's record
// (DATA\SXDOOR.1) and the order configuration (ZUZEZEZU.CFG).
#include "app/app_state.h"
#include "app/order_config.h"
#include "fuzz/fuzz_door.h"

static void LoadBoth() {
  LoadCallerInfo();
  LoadOrderConfig();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BootOnFreshBbs();
  ResetAppState();
  const auto [caller, config] = fuzz::SplitInput(fuzz::Text(data, size));
  fuzz::WriteScratchFile("DATA/SXDOOR.1", caller);
  fuzz::WriteScratchFile("ZUZEZEZU.CFG", config);
  fuzz::RunAndPowerOff(LoadBoth);
  return 0;
}
