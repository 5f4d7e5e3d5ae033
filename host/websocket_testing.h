// A caller's WebSocket frames for tests: masked, as a browser sends them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host::testing {

// One frame with the given first byte (FIN, RSV and opcode bits) and mask;
// `masked` false leaves the mask bit off, as no browser does.
inline std::string CallerFrame(uint8_t first, std::string_view payload, bool masked = true,
                               const char (&mask)[5] = "\x11\x22\x33\x44") {
  std::string frame(1, static_cast<char>(first));
  const uint64_t n = payload.size();
  const char maskBit = masked ? '\x80' : '\0';
  if (n < 126) {
    frame += static_cast<char>(maskBit | static_cast<char>(n));
  } else if (n < 65536) {
    frame += static_cast<char>(maskBit | 126);
    for (int shift : {8, 0}) frame += static_cast<char>((n >> shift) & 0xFF);
  } else {
    frame += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
  }
  if (masked) frame.append(mask, 4);
  for (size_t i = 0; i < n; ++i) frame += static_cast<char>(payload[i] ^ (masked ? mask[i % 4] : 0));
  return frame;
}

inline std::string Binary(std::string_view payload) { return CallerFrame(0x82, payload); }

}  // namespace host::testing
