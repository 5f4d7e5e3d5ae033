// The name rule and the typed answer to the name prompt.
#include "tools/serve/name.h"

#include <cstdint>

#include "host/cp437.h"
#include "pc/keystrokes.h"

namespace serve {
namespace {

// Callers cast to unsigned char first: the code page 437 byte 0x81 then compares as 129 and
// passes, where a signed char would be negative and fail.
bool Printable(unsigned char byte) { return byte >= 0x20 && byte != 0x7f; }

// One whole character of the answer; a kept one is echoed as the door will
// show it (a character code page 437 has under two code points shows as one).
std::string TypeCharacter(NameLine& line, char32_t codePoint) {
  if (codePoint == '\r' || codePoint == '\n') {
    line.Ended = true;
    return "\r\n";
  }
  if (codePoint == 8 || codePoint == 127) {
    if (line.Typed.empty()) return {};
    line.Typed.pop_back();
    // Going from 31 characters to 30 echoes nothing, because the 31st was never shown. From 30 to
    // 29 the cursor steps back, overwrites the character with a space and steps back again.
    return line.Typed.size() < MaxNameLength ? "\b \b" : "";
  }
  uint8_t byte = 0;
  // A size of 31 is as far as the answer grows. Printable also refuses glyphs that stand for bytes
  // below 0x20, so a smiley cannot slip a control byte into the name.
  if (!host::Cp437FromGlyph(codePoint, byte) || !Printable(byte) || line.Typed.size() > MaxNameLength)
    return {};
  line.Typed += static_cast<char>(byte);
  const std::string shown(1, static_cast<char>(byte));
  return line.Typed.size() <= MaxNameLength ? (line.Cp437 ? shown : host::Cp437ToUtf8(shown)) : "";
}

}  // namespace

// `name` is written on Good alone; every other verdict leaves it as it was.
NameVerdict CheckName(std::string_view text, std::string& name) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return NameVerdict::Blank;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char c : text)
    if (!Printable(static_cast<unsigned char>(c))) return NameVerdict::NotPrintable;
  if (text.size() > MaxNameLength) return NameVerdict::TooLong;
  name = text;
  return NameVerdict::Good;
}

NameVerdict CheckUtf8Name(std::string_view utf8, std::string& name) {
  std::string cp437;
  while (!utf8.empty()) {
    char32_t codePoint;
    const size_t length = host::DecodeUtf8(utf8, codePoint);
    // A length of 0 means the text ends inside a character. Returning here also keeps the loop
    // from standing still, as nothing would be removed.
    if (length == 0 || codePoint == 0xfffd || codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0))
      return NameVerdict::NotPrintable;
    uint8_t byte = 0;
    // A name made up wholly of left-out characters reaches CheckName empty and comes back Blank.
    if (host::Cp437FromGlyph(codePoint, byte) && Printable(byte)) cp437 += static_cast<char>(byte);
    utf8.remove_prefix(length);
  }
  return CheckName(cp437, name);
}

std::string TypeNameByte(NameLine& line, unsigned char byte, int64_t nowMicros) {
  if (line.Ended) return {};
  if (pc::KeySequencePending(line.Keys) && nowMicros - line.SequenceAtMicros > pc::KeySequenceMicros)
    pc::EndKeySequence(line.Keys);  // a lone Esc, or a sequence cut short: no part of a name
  if (nowMicros - line.LastByteMicros > pc::KeySequenceMicros)
    pc::EndKeySequence(line.Keys);  // a pause ends what was left of a cut one
  line.LastByteMicros = nowMicros;
  const pc::KeyRead key = pc::ReadKeyByte(line.Keys, byte);
  if (byte == 0x1B) line.SequenceAtMicros = nowMicros;
  if (key.Kind == pc::KeyReadKind::Sequence && key.ScanCode == pc::ScanCodeOf(pc::KeyDelete))
    return TypeCharacter(line, 127);
  if (key.Kind != pc::KeyReadKind::Byte) return {};
  if (line.Cp437 && byte >= 0x80) return TypeCharacter(line, host::Cp437Glyph(byte));
  line.Pending += static_cast<char>(byte);
  std::string echo;
  char32_t codePoint;
  size_t length;
  while (!line.Ended && (length = host::DecodeUtf8(line.Pending, codePoint)) > 0) {
    line.Pending.erase(0, length);
    if (codePoint != 0xfffd) echo += TypeCharacter(line, codePoint);
  }
  if (line.Ended) line.Pending.clear();
  return echo;
}

}  // namespace serve
