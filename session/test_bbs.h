// Test support: a BBS tree in a temporary directory mapped as drive C:, with
// the node's drop files, and a machine booted on it.
#pragma once
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launch/testing/demo_tree.h"
#include "pc/machine.h"
#include "pc/testing/temp_dir.h"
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

// C:\BBS holds CONFIG.<node>; its door files lie in C:\BBS\DOORS, capture
// files in C:\BBS\CAP. The records start as the demo tree's (a local
// caller), with the status line off; a test changes them before Write(). The
// tree goes with the object.
struct BbsTree {
  pc::testing::TempDir Temp{"session"};
  std::filesystem::path Root = Temp.Path;
  launch::testing::DemoRecords Records =
      launch::testing::DemoRecordsAt("C:\\BBS\\DOORS", "C:\\BBS\\CAP", "C:\\BBS\\MSGS");
  NodeConfigRecord& Config = Records.Config;
  DoorInfoRecord& Door = Records.Door;
  std::string Node = "7";

  BbsTree() {
    std::filesystem::create_directories(Root / "BBS" / "DOORS");
    std::filesystem::create_directories(Root / "BBS" / "CAP");
    Door.StatusLineOn = 0;
  }
  BbsTree(const BbsTree&) = delete;

  std::filesystem::path ConfigPath() const { return Root / "BBS" / ("CONFIG." + Node); }
  std::filesystem::path DoorPath() const { return Root / "BBS" / "DOORS" / ("SXDOOR." + Node); }
  std::filesystem::path CapturePath() const { return Root / "BBS" / "CAP" / ("SXCAP" + Node + ".CAP"); }

  void Write() {
    WriteHostFile(ConfigPath(), &Config, sizeof Config);
    WriteHostFile(DoorPath(), &Door, sizeof Door);
  }

  // Boots with C: on the tree, SYSTEM=C:\BBS and the given command line.
  void Boot(std::vector<std::string> arguments, std::vector<std::string> environment = {"SYSTEM=C:\\BBS"},
            pc::MachineConfig config = {}) {
    config.DriveRoot[2] = Root.string();
    config.Arguments = std::move(arguments);
    config.Environment = std::move(environment);
    pc::testing::BootTestMachine(config);
  }
};

}  // namespace session_test
