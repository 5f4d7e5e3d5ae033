// Fuzzes the sysop-socket request parser: one request line.
#include "fuzz/fuzz_door.h"
#include "host/sysop_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::ParseSysopRequest(fuzz::Text(data, size));
  return 0;
}
