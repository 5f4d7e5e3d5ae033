// The sysop socket's request parser: verbs, key names and UTF-8 text.
#include "host/sysop_request.h"

#include <algorithm>
#include <cstdio>

#include "host/cp437.h"
#include "host/pc_keys.h"

namespace host {
namespace {

SysopRequest Refused(std::string reason) { return {SysopRequest::Kind::Refused, {}, std::move(reason)}; }

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

SysopRequest ParseKeys(std::string_view names) {
  SysopRequest request{SysopRequest::Kind::Keys, {}, {}};
  for (const std::string_view name : Words(names)) {
    uint16_t keystroke;
    if (!ParseKeyName(name, keystroke)) return Refused("unknown key " + std::string(name));
    request.Keystrokes.push_back(keystroke);
  }
  if (request.Keystrokes.empty()) return Refused("key needs at least one key name");
  return request;
}

SysopRequest ParseText(std::string_view text) {
  SysopRequest request{SysopRequest::Kind::Keys, {}, {}};
  while (!text.empty()) {
    char32_t codePoint;
    const size_t length = DecodeUtf8(text, codePoint);
    if (length == 0 || (length == 1 && codePoint == 0xFFFD)) return Refused("the text is not valid UTF-8");
    uint8_t byte;
    if (!Cp437FromGlyph(codePoint, byte)) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "U+%04X has no CP437 character", static_cast<unsigned>(codePoint));
      return Refused(reason);
    }
    request.Keystrokes.push_back(PlainKey(byte));
    text.remove_prefix(length);
  }
  return request;
}

}  // namespace

SysopRequest ParseSysopRequest(std::string_view line) {
  const size_t space = line.find(' ');
  const std::string_view verb = line.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
  if (verb == "key") return ParseKeys(rest);
  if (verb == "text") return ParseText(rest);
  if (verb == "screen") {
    if (!Words(rest).empty()) return Refused("screen takes nothing after it");
    return {SysopRequest::Kind::Screen, {}, {}};
  }
  if (verb.empty()) return Refused("empty request");
  return Refused("unknown request " + std::string(verb));
}

}  // namespace host
