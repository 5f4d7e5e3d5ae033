// Fuzzes the door server's name prompt: the input is typed byte by byte, and
// the echo, as the caller's terminal shows it, must match what was kept.
#include "fuzz/fuzz_door.h"
#include "tools/serve/name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  serve::NameLine line;
  std::string shown;  // the answer on the caller's screen
  for (size_t i = 0; i < size; ++i) {
    const bool ended = line.Ended;
    const std::string typed = line.Typed;
    const std::string echo = serve::TypeNameByte(line, data[i]);
    if (ended) {
      fuzz::Require(echo.empty() && line.Ended && line.Typed == typed);
      continue;
    }
    if (echo == "\b \b") {
      fuzz::Require(!shown.empty());
      shown.pop_back();
    } else if (echo != "\r\n") {
      shown += echo;
    }
    fuzz::Require(line.Typed.size() <= serve::MaxNameLength + 1);
    fuzz::Require(shown == std::string_view(line.Typed).substr(0, serve::MaxNameLength));
  }
  for (const char c : line.Typed) fuzz::Require(c >= 0x20 && c <= 0x7e);
  std::string name;
  const serve::NameVerdict verdict = serve::CheckName(line.Typed, name);
  fuzz::Require(verdict != serve::NameVerdict::NotPrintable);
  if (verdict == serve::NameVerdict::Good) fuzz::Require(!name.empty() && name.size() <= serve::MaxNameLength);
  return 0;
}
