// Fuzzes the UTF-8 filter with line steps.
#include "fuzz/line_driver.h"
#include "host/line_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::testing::MemoryLine far;
  fuzz::DriveLine(host::Utf8Filter(), far, {reinterpret_cast<const char*>(data), size});
  return 0;
}
