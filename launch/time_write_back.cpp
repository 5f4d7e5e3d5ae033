// The time left written into DOOR.SYS's lines 18 and 19.
#include "launch/time_write_back.h"

namespace launch {

bool DoorSysWithTimeLeft(std::string_view text, int32_t secondsLeft, std::string& out) {
  if (secondsLeft < 0) secondsLeft = 0;
  out.clear();
  size_t line = 1, begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t content = end;
    if (content > begin && text[content - 1] == '\r') --content;
    if (line == 18 || line == 19) {
      out += std::to_string(line == 18 ? secondsLeft : secondsLeft / 60);
      out += text.substr(content, next - content);
    } else {
      out += text.substr(begin, next - begin);
    }
    begin = next;
    ++line;
  }
  // The counter ends one past the last line read, so 19 lines leave 20 here; a last line without a
  // line feed counts too.
  return line > 19;
}

}  // namespace launch
