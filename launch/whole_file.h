// Reading a whole small file the launcher takes in: the settings file, a
// drop file, the door file it writes back.
#pragma once
#include <cstddef>
#include <string>

namespace launch {

// False with "PATH: reason" when path is no regular file, cannot be read or
// holds more than limit bytes.
bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& error);

}  // namespace launch
