// The settings file a program reads by default.
#include "host/settings_path.h"

#include <unistd.h>

#include <filesystem>

namespace host {

std::string DefaultSettingsPathFor(const std::string& program, bool here) {
  const std::string local = "quorla.conf";
  if (here || program.empty()) return local;
  const std::filesystem::path bin = std::filesystem::path(program).parent_path();
  // Only the path's text is examined. For /bin/x the prefix is "/", which gives /etc without the
  // special case.
  if (bin.filename() != "bin") return local;
  const std::filesystem::path prefix = bin.parent_path();
  const std::filesystem::path etc = prefix == "/usr" ? std::filesystem::path("/etc") : prefix / "etc";
  const std::string installed = (etc / "quorla" / "quorla.conf").string();
  // F_OK asks whether the file exists, not whether it can be read.
  return access(installed.c_str(), F_OK) == 0 ? installed : local;
}

std::string DefaultSettingsPath() {
  std::error_code unknown;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unknown);
  // When the link cannot be read, the empty program name leads to the local file.
  return DefaultSettingsPathFor(unknown ? "" : self.string(), access("quorla.conf", F_OK) == 0);
}

}  // namespace host
