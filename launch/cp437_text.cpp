// Host text into code page 437.
#include "launch/cp437_text.h"

#include "host/cp437.h"

namespace launch {

std::string Cp437Text(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t code;
    const size_t length = host::DecodeUtf8(text.substr(i), code);
    // One bad sequence makes the whole text count as code page 437, so what was converted so far
    // is dropped and no result mixes the two.
    if (length == 0 || code == U'\uFFFD') return std::string(text);
    uint8_t byte;
    out += host::Cp437FromGlyph(code, byte) ? static_cast<char>(byte) : '?';
    i += length;
  }
  return out;
}

}  // namespace launch
