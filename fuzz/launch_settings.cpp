// Fuzzes the settings-file parser: the first byte picks where the file is
// (an absolute path, the root, or a name relative to the current directory),
// the rest is its text.
#include "fuzz/fuzz_door.h"
#include "launch/settings_file.h"

namespace {

constexpr const char* Paths[] = {"/etc/quorla/quorla.conf", "/quorla.conf", "quorla.conf"};

bool AbsoluteOrEmpty(const std::string& path) { return path.empty() || path[0] == '/'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = Paths[data[0] % std::size(Paths)];
  std::vector<std::string> errors;
  const launch::SysopSettings settings = launch::ParseSettingsFile(path, fuzz::Text(data + 1, size - 1), errors);
  for (const std::string& error : errors) fuzz::Require(error.starts_with(path + ":"));
  // Values are the ones the keys take, and paths count from the file's
  // directory.
  fuzz::Require(settings.Prompt.size() <= 100);
  for (int k = 0; k < launch::ArtistCount; ++k)
    fuzz::Require(settings.Artist[k].size() <= 30 && settings.ArtistDescription[k].size() <= 36);
  for (const std::string& macro : settings.Macro) fuzz::Require(macro.size() <= 65);
  fuzz::Require(settings.StatusForeground <= 15 && settings.StatusBackground <= 7 && settings.PagedForeground <= 15);
  fuzz::Require(!settings.Area.empty() && !settings.NodeDirectory.empty());
  if (path[0] == '/') {
    for (const std::string* p : {&settings.Area, &settings.NodeDirectory, &settings.UnfiledDirectory,
                                 &settings.CaptureDirectory, &settings.OrderHook, &settings.Log,
                                 &settings.SysopSocketDirectory})
      fuzz::Require(AbsoluteOrEmpty(*p));
  }
  return 0;
}
