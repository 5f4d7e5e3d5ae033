// Reading a sysop socket request line into its verb and keystrokes.
#include "host/sysop_request.h"

#include <algorithm>
#include <cstdio>

#include "host/cp437.h"
#include "host/pc_keys.h"
#include "host/words.h"

namespace host {

// A const at namespace scope is private to its source file by default; the extern declaration in
// the header is what lets other files link to it.
const char SysopHelp[] = "help key NAME... | text STRING | screen | watch | unwatch | status | help";

namespace {

SysopRequest Invalid(const std::string& reason) { return {SysopVerb::Invalid, {}, "error " + reason}; }

// One unknown name drops the keys gathered before it, so a request is typed whole or not at all.
SysopRequest Keys(std::string_view names) {
  SysopRequest request{SysopVerb::Type, {}, {}};
  for (const std::string_view name : Words(names)) {
    uint16_t keystroke;
    if (!ParseKeyName(name, keystroke)) return Invalid("unknown key " + std::string(name));
    request.Keystrokes.push_back(keystroke);
  }
  if (request.Keystrokes.empty()) return Invalid("key needs at least one key name");
  return request;
}

// An empty text is accepted and yields no keystrokes, unlike key, which needs at least one name.
SysopRequest Text(std::string_view text) {
  SysopRequest request{SysopVerb::Type, {}, {}};
  while (!text.empty()) {
    char32_t codePoint;
    const size_t length = DecodeUtf8(text, codePoint);
    // A real U+FFFD takes three bytes in UTF-8, so that code point with a length of 1 marks a byte
    // that could not be decoded.
    if (length == 0 || (length == 1 && codePoint == 0xFFFD)) return Invalid("the text is not valid UTF-8");
    uint8_t byte;
    if (!Cp437FromGlyph(codePoint, byte)) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "U+%04X has no CP437 character", static_cast<unsigned>(codePoint));
      return Invalid(reason);
    }
    request.Keystrokes.push_back(PlainKey(byte));
    text.remove_prefix(length);
  }
  return request;
}

// A request that takes nothing after its verb.
SysopRequest Bare(SysopVerb verb, std::string_view name, std::string_view rest) {
  if (!Words(rest).empty()) return Invalid(std::string(name) + " takes nothing after it");
  return {verb, {}, {}};
}

}  // namespace

SysopRequest ParseSysopRequest(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const size_t space = line.find(' ');
  const std::string_view verb = line.substr(0, space);
  // Without the test, npos + 1 would wrap to 0, and a lone "screen" would become its own argument
  // and be refused. Only one blank is dropped, so further ones after text are typed.
  const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
  if (verb == "key") return Keys(rest);
  if (verb == "text") return Text(rest);
  if (verb == "screen") return Bare(SysopVerb::Screen, verb, rest);
  if (verb == "watch") return Bare(SysopVerb::Watch, verb, rest);
  if (verb == "unwatch") return Bare(SysopVerb::Unwatch, verb, rest);
  if (verb == "status") return Bare(SysopVerb::Status, verb, rest);
  if (verb == "help") return Bare(SysopVerb::Help, verb, rest);
  // Also reached by a line that begins with a blank, whatever follows it.
  if (verb.empty()) return Invalid("empty request");
  return Invalid("unknown request " + std::string(verb));
}

}  // namespace host
