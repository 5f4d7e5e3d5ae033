// Reading the numbers of settings: whole numbers and decimal fractions.
#include "host/number.h"

#include <charconv>
#include <cctype>

namespace host {
namespace {

// An empty text fails, which is how ParseDecimalNumber refuses "5." and ".5".
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, unsigned long low, unsigned long high,
                      unsigned long& value, int radix) {
  const char* end = text.data() + text.size();
  unsigned long number;
  auto [stop, error] = std::from_chars(text.data(), end, number, radix);
  // Overflow comes back as an error and trailing text as stop short of end, so "12x" fails. The
  // caller's value is written only once every check has passed.
  if (error != std::errc() || stop != end || number < low || number > high) return false;
  value = number;
  return true;
}

bool ParseDecimalNumber(std::string_view text, double low, double high, double& value) {
  const size_t point = text.find('.');
  if (!AllDigits(text.substr(0, point))) return false;
  // The digit checks come before from_chars, which would itself accept "-1", "1e5" or "inf". A
  // second point fails here too.
  if (point != std::string_view::npos && !AllDigits(text.substr(point + 1))) return false;
  double number;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || stop != text.data() + text.size() || number < low || number > high)
    return false;
  value = number;
  return true;
}

}  // namespace host
