// Fuzzes the drop-file readers: the input cut into a node configuration and
// a door file, read through the DOS layer as the door reads them.
#include "fuzz/fuzz_door.h"
#include "session/drop_files.h"

static void ReadDropFiles() {
  ReadNodeConfig("CONFIG.1");
  ReadDoorInfo("SXDOOR.1");
  DoorInfo.UserName.Text();
  DoorInfo.Graphics.Text();
  NodeConfig.DoorFilePath.Text();
  NodeConfig.CapturePath.Text();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BootOnFreshBbs();
  const auto [config, door] = fuzz::SplitInput(fuzz::Text(data, size));
  fuzz::WriteScratchFile("CONFIG.1", config);
  fuzz::WriteScratchFile("SXDOOR.1", door);
  fuzz::RunAndPowerOff(ReadDropFiles);
  return 0;
}
