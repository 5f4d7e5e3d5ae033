// Fuzzes the COM-line value parser: the first byte picks the COM port, the
// rest is the value.
#include "fuzz/fuzz_door.h"
#include "host/line_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  host::LineValue value;
  std::string reason;
  host::ParseLineValue(fuzz::Text(data + 1, size - 1), data[0] % 8, value, reason);
  return 0;
}
