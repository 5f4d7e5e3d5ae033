/*
 * Answers argument and environment queries straight from the machine's configuration on each call,
 * keeping no copy, so the results follow whatever Config() holds at that moment.
 */
#include "pc/dos_env.h"

#include "pc/machine.h"

namespace pc {
namespace {

constexpr size_t MaxString = 255;

}  // namespace

int ParamCount() { return static_cast<int>(Config().Arguments.size()); }

std::string ParamStr(int index) {
  const auto& arguments = Config().Arguments;
  if (index < 1 || index > static_cast<int>(arguments.size())) return "";
  return arguments[index - 1].substr(0, MaxString);
}

std::string GetEnv(const std::string& name) {
  std::string wanted = name;
  for (char& c : wanted)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const std::string& entry : Config().Environment) {
    size_t equals = entry.find('=');
    // Comparing the whole span before the "=" keeps "SYS" from matching "SYSTEM=x".
    if (equals != std::string::npos && entry.compare(0, equals, wanted) == 0)
      return entry.substr(equals + 1, MaxString);
  }
  return "";
}

}  // namespace pc
