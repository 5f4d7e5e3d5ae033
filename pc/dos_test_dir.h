// For the DOS file service tests: a fresh host directory of real files,
// mapped as drive D: on a booted test machine.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "pc/testing/temp_dir.h"
#include "pc/testing/test_machine.h"

namespace pc {

class DosDirTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(Dir); }

  // Boots with D: mapped to Dir, and C: mapped to `cRoot` when given.
  static void Boot(const std::string& dRoot, const std::string& cRoot = "") {
    MachineConfig config;
    config.DriveRoot['D' - 'A'] = dRoot;
    config.DriveRoot['C' - 'A'] = cRoot;
    testing::BootTestMachine(config);
  }

  std::string Host(std::string_view name) const { return Dir + "/" + std::string(name); }

  void Put(std::string_view name, std::string_view content) const {
    std::ofstream(Host(name), std::ios::binary) << content;
  }
  std::string Get(std::string_view name) const {
    std::ostringstream content;
    content << std::ifstream(Host(name), std::ios::binary).rdbuf();
    return content.str();
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(Host(name)); }
  mode_t Mode(std::string_view name) const {
    struct stat st {};
    stat(Host(name).c_str(), &st);
    return st.st_mode & 07777;
  }
  size_t EntryCount() const {
    size_t n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(Dir)) ++n;
    return n;
  }

  pc::testing::TempDir Temp{"dos"};
  std::string Dir = Temp.Path.string();
};

// A file size limit makes writes past it fail with EFBIG, as a full disk does
// with ENOSPC, on any file system.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = {bytes, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    oldHandler = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
  }
  rlimit saved;
  sighandler_t oldHandler;
};

}  // namespace pc
