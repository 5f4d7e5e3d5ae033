// Reading a whole small file the launcher takes in: the settings file, a
// drop file, the door file it writes back.
#pragma once
#include <cstddef>
#include <string>

namespace launch {

// False with "PATH: reason" when path is no regular file, cannot be read or
// holds more than limit bytes; at most limit + 1 bytes are ever read, and the
// open never waits (a FIFO, a device or a kernel file that blocks).
bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& error);

}  // namespace launch
