// The test's temporary directory: made by mkdtemp, removed by remove_all.
#include "pc/testing/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace pc::testing {

TempDir::TempDir(const std::string& name) {
  std::string pattern = "/tmp/quorla-" + name + "-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::abort();
  }
  Path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(Path, ignored);
}

// Unlike the destructor, throws filesystem_error when a removal fails.
void TempDir::Empty() const {
  for (const auto& entry : std::filesystem::directory_iterator(Path)) std::filesystem::remove_all(entry.path());
}

}  // namespace pc::testing
