// Fuzzes quorla-snap's ANSI input: any bytes, as a capture file gives them,
// drawn as a picture at a few widths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/snap/ansi_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int columns = 40 + data[0] % 121;  // 40 to 160
  const std::string_view ansi(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string png, error;
  snap::AnsiToPng(ansi, columns, png, error);
  return 0;
}
