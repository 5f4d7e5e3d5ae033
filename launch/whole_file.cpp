// Reading a whole small file, bounded, with the reason when it cannot be.
#include "launch/whole_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace launch {

bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
  std::error_code kind;
  namespace fs = std::filesystem;
  if (fs::exists(path, kind) && !fs::is_regular_file(path, kind)) return error = path + ": not a file", false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = path + ": cannot read: " + std::strerror(errno), false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (bytes.size() > limit) return error = path + ": larger than " + std::to_string(limit) + " bytes", false;
  return true;
}

}  // namespace launch
