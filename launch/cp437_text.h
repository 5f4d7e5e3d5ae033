// Text from the host (drop files, the settings file) as the door's records
// hold it: code page 437.
#pragma once
#include <string>
#include <string_view>

namespace launch {

// UTF-8 text becomes code page 437 (a character it lacks becomes "?"); text
// that is not UTF-8 is taken as code page 437 already.
std::string Cp437Text(std::string_view text);

}  // namespace launch
