// The UTF-8 filter: CP437 glyphs out, UTF-8 back to CP437.
#include "host/line_utf8.h"

#include <cstring>
#include <string>
#include <string_view>

#include "host/cp437.h"

namespace host {
namespace {

struct Utf8FilterState {
  std::string Partial;  // the start of a character whose rest has not come
};

Utf8FilterState* Of(void* filter) { return static_cast<Utf8FilterState*>(filter); }

constexpr bool StaysControl(uint8_t byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a' || byte == 0x1B ||
         byte == '\t' || byte == '\f';
}

void Open(void*, std::string&) {}

constexpr bool KeepsByte(uint8_t byte) { return StaysControl(byte) || (byte >= 0x20 && byte < 0x7F); }

constexpr pc::ByteSet KeptBytes = [] {
  pc::ByteSet kept{};
  for (size_t byte = 0; byte < kept.size(); ++byte) kept[byte] = KeepsByte(static_cast<uint8_t>(byte));
  return kept;
}();

size_t Encode(void*, uint8_t byte, uint8_t* out) {
  std::string wire;
  if (KeepsByte(byte))
    wire += static_cast<char>(byte);
  else
    AppendUtf8(wire, Cp437Glyph(byte));
  std::memcpy(out, wire.data(), wire.size());
  return wire.size();
}

// Each CP437 byte comes from at least one byte of these (the held start of a
// character is incomplete by itself), so the result fits in `count`.
size_t Decode(void* filter, const uint8_t* wire, size_t count, uint8_t* out, std::string&) {
  Utf8FilterState* u = Of(filter);
  u->Partial.append(reinterpret_cast<const char*>(wire), count);
  std::string_view text = u->Partial;
  size_t made = 0;
  char32_t codePoint;
  while (size_t length = DecodeUtf8(text, codePoint)) {
    bool invalid = length == 1 && static_cast<uint8_t>(text[0]) >= 0x80;
    if (!invalid && Cp437FromGlyph(codePoint, out[made])) ++made;
    text.remove_prefix(length);
  }
  u->Partial = std::string(text);
  return made;
}

bool SendBreak(void*, std::string&) { return false; }

void Free(void* filter) { delete Of(filter); }

// A glyph is at most four bytes of UTF-8 (three within the BMP).
const pc::FilterOps Ops = {4, &KeptBytes, Open, Encode, Decode, SendBreak, Free};

}  // namespace

pc::Filter Utf8Filter() { return {&Ops, new Utf8FilterState()}; }

}  // namespace host
