// Test support for the session layer: host files read and written, the
// screen searched, records filled with a pattern; the BBS tree is the
// fixture of every layer (session/testing/bbs_tree.h).
#pragma once
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/testing/bbs_tree.h"
#include "pc/testing/test_machine.h"
#include "session/drop_files.h"

namespace session_test {

inline std::vector<uint8_t> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteHostFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string ScreenText(int row, int column, size_t length) {
  return pc::testing::ScreenRow(row).substr(column - 1, length);
}

inline bool ScreenContains(const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (pc::testing::ScreenRow(row).find(text) != std::string::npos) return true;
  return false;
}

// Fills a record with bytes that differ from place to place, so that a byte
// moved, lost or overwritten shows.
template <typename Record>
void FillPattern(Record& record, uint8_t seed) {
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
}

// The BBS tree of every layer's tests, named C:\BBS.
using bbs_testing::BbsTree;

}  // namespace session_test
