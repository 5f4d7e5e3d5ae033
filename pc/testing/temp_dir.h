// A fresh host directory for one test, removed with everything in it when
// the object goes.
#pragma once
#include <filesystem>
#include <string>

namespace pc::testing {

struct TempDir {
  // /tmp/quorla-<name>-XXXXXX; fails the process when none can be made.
  explicit TempDir(const std::string& name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Removes everything inside, keeping the directory.
  void Empty() const;

  std::filesystem::path Path;
};

}  // namespace pc::testing
