// The one reader of numbers in settings: plain digits, nothing around them.
#pragma once
#include <string_view>

namespace host {

// A whole number of digits in `radix` (no sign, space or prefix) from low to
// high.
bool ParseWholeNumber(std::string_view text, unsigned long low, unsigned long high,
                      unsigned long& value, int radix = 10);
// Digits with an optional fraction ("2", "0.5"; no sign, exponent, space or
// prefix) from low to high.
bool ParseDecimalNumber(std::string_view text, double low, double high, double& value);

}  // namespace host
