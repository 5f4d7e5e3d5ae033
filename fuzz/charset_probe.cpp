// Fuzzes the character-set probe with what a caller's terminal sends back:
// the input, taken whole and in two pieces split at its first byte's value.
#include "fuzz/fuzz_door.h"
#include "host/charset_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answers = fuzz::Text(data, size);
  host::CharsetProbe whole, pieces;
  host::StartCharsetProbe(whole, 0);
  host::StartCharsetProbe(pieces, 0);
  const std::string others = host::TakeCharsetProbeBytes(whole, answers);
  const size_t split = size ? data[0] % (size + 1) : 0;
  std::string piecewise = host::TakeCharsetProbeBytes(pieces, answers.substr(0, split));
  piecewise += host::TakeCharsetProbeBytes(pieces, answers.substr(split));
  // Pieces change nothing; nothing is made up or kept without bound.
  fuzz::Require(others == piecewise && whole.Reports == pieces.Reports && whole.Outstanding == pieces.Outstanding);
  fuzz::Require(others.size() <= size && whole.Partial.size() < 16 && whole.Reports <= 2);
  // The deadline always decides, with a reason for the log.
  fuzz::Require(host::DecideCharset(whole, host::CharsetProbeMicros) && !whole.Reason.empty());
  return 0;
}
