// The name rule and the typed answer to the name prompt.
#include "tools/serve/name.h"

namespace serve {

NameVerdict CheckName(std::string_view text, std::string& name) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return NameVerdict::Blank;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return NameVerdict::NotPrintable;
  if (text.size() > MaxNameLength) return NameVerdict::TooLong;
  name = text;
  return NameVerdict::Good;
}

std::string TypeNameByte(NameLine& line, unsigned char byte) {
  if (line.Ended) return {};
  if (byte == '\r' || byte == '\n') {
    line.Ended = true;
    return "\r\n";
  }
  if (byte == 8 || byte == 127) {
    if (line.Typed.empty()) return {};
    line.Typed.pop_back();
    return line.Typed.size() < MaxNameLength ? "\b \b" : "";
  }
  if (byte < 0x20 || byte > 0x7e || line.Typed.size() > MaxNameLength) return {};
  line.Typed += static_cast<char>(byte);
  return line.Typed.size() <= MaxNameLength ? std::string(1, static_cast<char>(byte)) : "";
}

}  // namespace serve
