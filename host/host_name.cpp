// The host's name, read once.
#include "host/host_name.h"

#include <unistd.h>

#include <algorithm>

namespace host {
namespace {

constexpr size_t MaxHostName = 64;

bool NameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// The zeroed buffer's last byte is withheld from gethostname, so even a truncated name ends in
// NUL. "web 1" gives "web"; " web" gives "?".
std::string ReadHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "?";
  std::string text(name);
  text.erase(std::find_if_not(text.begin(), text.end(), NameByte), text.end());
  if (text.size() > MaxHostName) text.resize(MaxHostName);
  return text.empty() ? "?" : text;
}

}  // namespace

// A rename of the host while the process runs is not seen here.
const std::string& HostName() {
  static const std::string name = ReadHostName();
  return name;
}

// "?" needs its own test because NameByte refuses it; the rest must match what ReadHostName keeps.
bool IsHostName(std::string_view name) {
  if (name == "?") return true;
  return !name.empty() && name.size() <= MaxHostName && std::all_of(name.begin(), name.end(), NameByte);
}

}  // namespace host
