// The UTF-8 filter: CP437 glyphs out, UTF-8 characters in.
#include "host/line_utf8.h"

#include <string>
#include <string_view>

#include "host/cp437.h"
#include "host/line_filter.h"

namespace host {
namespace {

constexpr std::string_view ClearScreen = "\x1b[2J";
constexpr std::string_view CursorHome = "\x1b[H";

struct Utf8Line {
  pc::Line Inner;
  std::string Pending;      // UTF-8 the inner line has not taken yet
  std::string Partial;      // the start of a character whose rest has not come
  size_t ClearMatched = 0;  // bytes of ClearScreen just written
};

Utf8Line* Of(void* line) { return static_cast<Utf8Line*>(line); }

bool StaysControl(uint8_t byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a' || byte == 0x1B ||
         byte == '\t' || byte == '\f';
}

void Encode(void* line, uint8_t byte) {
  Utf8Line* u = Of(line);
  if (StaysControl(byte) || (byte >= 0x20 && byte < 0x7F))
    u->Pending += static_cast<char>(byte);
  else
    AppendUtf8(u->Pending, Cp437Glyph(byte));
  if (byte == static_cast<uint8_t>(ClearScreen[u->ClearMatched])) {
    if (++u->ClearMatched < ClearScreen.size()) return;
    u->Pending += CursorHome;
  }
  u->ClearMatched = byte == 0x1B ? 1 : 0;
}

size_t Write(void* line, const uint8_t* buf, size_t count) {
  Utf8Line* u = Of(line);
  return WriteThrough(u->Inner, u->Pending, buf, count, Encode, u);
}

// Each CP437 byte comes from at least one byte of this read (the held start
// of a character is incomplete by itself), so the result fits in `max`.
size_t Read(void* line, uint8_t* buf, size_t max) {
  Utf8Line* u = Of(line);
  char wire[WireChunk];
  size_t n = ReadWire(u->Inner, u->Pending, wire, max);
  u->Partial.append(wire, n);
  std::string_view text = u->Partial;
  size_t count = 0;
  char32_t codePoint;
  while (size_t length = DecodeUtf8(text, codePoint)) {
    bool invalid = length == 1 && static_cast<uint8_t>(text[0]) >= 0x80;
    if (!invalid && Cp437FromGlyph(codePoint, buf[count])) ++count;
    text.remove_prefix(length);
  }
  u->Partial = std::string(text);
  return count;
}

void Close(void* line) {
  Utf8Line* u = Of(line);
  DrainAndClose(u->Inner, u->Pending);
  delete u;
}

const pc::LineOps Ops = {InnerReadFd<Utf8Line>,
                         InnerWriteFd<Utf8Line>,
                         Read,
                         Write,
                         InnerModemInputs<Utf8Line>,
                         InnerSetModemOutputs<Utf8Line>,
                         InnerSetFrame<Utf8Line>,
                         InnerSendBreak<Utf8Line>,
                         Close,
                         FilterHolding<Utf8Line>};

}  // namespace

pc::Line WrapUtf8(pc::Line inner) {
  auto* u = new Utf8Line();
  u->Inner = inner;
  return {&Ops, u};
}

}  // namespace host
