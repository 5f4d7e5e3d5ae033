// Length-prefixed strings as the door's records store them: one length byte,
// then N bytes of CP437 text. Bytes past the length are kept as they were.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc {

// The longest text a string variable holds.
constexpr size_t MaxTextLength = 255;

// The first n bytes of a text (all of it when shorter): how a LenString
// variable of capacity n keeps an assigned value.
inline std::string Cut(std::string_view text, size_t n) {
  return std::string(text.substr(0, n));
}

#pragma pack(push, 1)
template <size_t N>
struct LenString {
  static_assert(N >= 1 && N <= 255);
  uint8_t Length;
  char Chars[N];

  // The text, never reading past the field: a length byte above N counts as N.
  std::string Text() const {
    return std::string(Chars, Length > N ? N : Length);
  }
  // Whether the length byte is one the field can hold.
  bool Fits() const { return Length <= N; }
  // Stores the first N bytes of the text; the bytes behind it stay untouched.
  void Assign(std::string_view text) {
    size_t n = text.size() > N ? N : text.size();
    std::memcpy(Chars, text.data(), n);
    Length = static_cast<uint8_t>(n);
  }
};
#pragma pack(pop)

}  // namespace pc
