// Fuzzes the COM-line value parser and its formatter: the first byte picks
// the COM port, the rest is the value. A value that parses is written by the
// formatter as one the parser reads back to the same line.
#include "fuzz/fuzz_door.h"
#include "host/line_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int com = data[0] % 8;
  host::LineValue value;
  std::string reason;
  if (!host::ParseLineValue(fuzz::Text(data + 1, size - 1), com, value, reason)) return 0;
  const std::string written = host::FormatLineValue(value, com);
  host::LineValue again;
  fuzz::Require(host::ParseLineValue(written, com, again, reason));
  fuzz::Require(host::FormatLineValue(again, com) == written);
  fuzz::Require(host::DescribeLineValue(again) == host::DescribeLineValue(value));
  return 0;
}
