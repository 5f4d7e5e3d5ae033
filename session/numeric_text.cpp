// The small text rules shared by the whole door: numeric text, decimal text
// and upper case.
#include <cstdint>
#include <string>

#include "session/drop_files.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Blanks, an optional sign, then decimal digits or "$" and one to eight hex
// digits, and nothing after them. A hexadecimal value is taken as 32 bits
// (so "$FFFFFFFF" is -1); a decimal one must fit in 32 signed bits.
int32_t TextToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;

  if (text[i] == '$') {
    size_t digits = text.size() - ++i;
    if (digits == 0 || digits > 8) return 0;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return 0;
      value = value << 4 | static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
  }

  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

std::string IntToText(int32_t n) { return std::to_string(n); }

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
