// Fuzzes the door server's name prompt: the input is typed byte by byte as
// UTF-8, and the echo, as the caller's terminal shows it, must match what
// was kept in code page 437.
#include "fuzz/fuzz_door.h"
#include "host/cp437.h"
#include "tools/serve/name.h"

namespace {

std::u32string Glyphs(std::string_view cp437) {
  std::u32string glyphs;
  for (const char c : cp437) glyphs += host::Cp437Glyph(static_cast<uint8_t>(c));
  return glyphs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  serve::NameLine line;
  std::u32string shown;  // the answer on the caller's screen
  for (size_t i = 0; i < size; ++i) {
    const bool ended = line.Ended;
    const std::string typed = line.Typed;
    const std::string echo = serve::TypeNameByte(line, data[i], 0);
    if (ended) {
      fuzz::Require(echo.empty() && line.Ended && line.Typed == typed);
      continue;
    }
    if (echo == "\b \b") {
      fuzz::Require(!shown.empty());
      shown.pop_back();
    } else if (echo != "\r\n") {
      std::string_view rest = echo;
      char32_t codePoint;
      while (size_t length = host::DecodeUtf8(rest, codePoint)) {
        fuzz::Require(codePoint != 0xfffd);
        shown += codePoint;
        rest.remove_prefix(length);
      }
      fuzz::Require(rest.empty());
    }
    fuzz::Require(line.Typed.size() <= serve::MaxNameLength + 1 && line.Pending.size() < 4);
    fuzz::Require(shown == Glyphs(std::string_view(line.Typed).substr(0, serve::MaxNameLength)));
  }
  for (const char c : line.Typed) fuzz::Require(static_cast<uint8_t>(c) >= 0x20 && c != 0x7f);
  std::string name;
  const serve::NameVerdict verdict = serve::CheckName(line.Typed, name);
  fuzz::Require(verdict != serve::NameVerdict::NotPrintable);
  if (verdict == serve::NameVerdict::Good) fuzz::Require(!name.empty() && name.size() <= serve::MaxNameLength);
  return 0;
}
