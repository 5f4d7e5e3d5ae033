// Fuzzes the telnet filter: the first byte chooses a listener (which makes
// its offers) or not; the rest are line steps.
#include "fuzz/line_driver.h"
#include "host/line_telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  pc::testing::MemoryLine far;
  fuzz::DriveLine(host::TelnetFilter(data[0] & 1), far, {reinterpret_cast<const char*>(data) + 1, size - 1});
  return 0;
}
