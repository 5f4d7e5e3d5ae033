// Reading of the door server's keys from the settings file.
#include "tools/serve_settings.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace serve {
namespace {

// Cuts spaces, tabs and carriage returns from both ends, so a file with CRLF line ends reads like
// one with LF. A text of nothing else gives "" early, because npos is no valid start for substr.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool ReadServeSettings(const std::string& path, ServeSettings& settings, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = path + ": cannot read";
    return false;
  }
  // Relative paths count from the settings file's directory: etc/quorla.conf gives etc/nodes, and
  // a bare quorla.conf gives ./nodes.
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? "." : path.substr(0, slash);
  settings.NodeDir = base + "/nodes";
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    line = Trim(line.substr(0, line.find('#')));
    size_t equals = line.find('=');
    // A line without = is skipped without an error; a repeated key overwrites the earlier value.
    if (line.empty() || equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    if (key == "node_directory") {
      settings.NodeDir = value.starts_with('/') ? value : base + "/" + value;
    } else if (key == "serve_minutes") {
      const char* end = value.data() + value.size();
      auto [stop, bad] = std::from_chars(value.data(), end, settings.MinutesLeft);
      // from_chars stops at the first character that is not part of the number, so stop must reach
      // the end: "60x" leaves the x and is refused.
      if (value.empty() || bad != std::errc() || stop != end || settings.MinutesLeft < 1 ||
          settings.MinutesLeft > 1440) {
        error = path + ":" + std::to_string(number) + ": serve_minutes needs 1 to 1440";
        return false;
      }
    }
  }
  while (settings.NodeDir.size() > 1 && settings.NodeDir.ends_with('/')) settings.NodeDir.pop_back();
  return true;
}

}  // namespace serve
