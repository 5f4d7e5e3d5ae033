// What the fuzz targets share: a scratch directory for the process, a fresh
// one-node BBS tree in it for each run, and the test machine booted on it.
// Every run starts from the same files and the same fake clock, so a run
// depends on its input alone, and nothing it writes outlives the next run.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "launch/demo_bbs.h"
#include "pc/machine.h"
#include "pc/program.h"
#include "pc/testing/temp_dir.h"
#include "pc/testing/test_machine.h"

namespace fuzz {

// A directory of this process's own, removed when it exits.
inline std::filesystem::path ScratchDir() {
  static const pc::testing::TempDir dir{"fuzz"};
  return dir.Path;
}

// Empties the scratch directory.
inline void ClearScratch() {
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir())) std::filesystem::remove_all(entry);
}

// The BBS tree written anew into the scratch directory, and the machine
// booted as the BBS starts the door: node 1, SYSTEM pointing at the tree,
// which is also the current directory.
inline void BootOnFreshBbs(const NodeCaller& options = DemoCaller()) {
  ClearScratch();
  std::string error;
  if (!WriteDemoBbs(ScratchDir().string(), options, error) || ::chdir(ScratchDir().c_str()) != 0) std::abort();
  pc::MachineConfig config;
  config.Arguments = {std::to_string(options.Node)};
  config.Environment = {"SYSTEM=" + ScratchDir().string()};
  pc::testing::BootTestMachine(config);
}

// Writes bytes to a file of the tree (a path relative to it).
inline void WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::ofstream(ScratchDir() / name, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Cuts the input in two: its first byte gives the first part's share of the
// rest in 256ths, so the fuzzer moves the cut as freely as the bytes.
inline std::pair<std::string_view, std::string_view> SplitInput(std::string_view input) {
  if (input.empty()) return {};
  const size_t cut = (input.size() - 1) * static_cast<uint8_t>(input[0]) / 256;
  return {input.substr(1, cut), input.substr(1 + cut)};
}

// Runs a program body to its end and powers the machine off, so no run
// leaves heap blocks to the next.
inline int RunAndPowerOff(void (*body)()) {
  const int code = pc::RunProgram(body);
  pc::PowerOff();
  return code;
}

// Stops the run as a finding when something a reader promises does not hold.
inline void Require(bool holds) {
  if (!holds) std::abort();
}

// The input as text; a fuzz target's input is a byte string.
inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The sysop's key that ends the door at any key wait.
constexpr uint16_t AltX = 0x2D00;

// Local keystrokes from bytes: a 0 byte makes the next byte the scan code
// of an extended key (F1, Alt-X, PgUp...); any other byte is typed plainly.
inline void QueueKeysFrom(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0 && i + 1 < bytes.size()) {
      pc::testing::QueueKey(pc::testing::ExtendedKey(static_cast<uint8_t>(bytes[++i])));
    } else {
      pc::testing::QueueText(bytes.substr(i, 1));
    }
  }
}

}  // namespace fuzz
