// The console's text copy on standard error, line by line.
#include "host/stderr_echo.h"

#include "host/cp437.h"
#include "host/log.h"
#include "pc/console.h"

namespace host {
namespace {

// A line longer than this (a screen of text without a line end) is cut.
constexpr size_t LongestLine = 4096;

std::string Pending;  // converted text after the last line end

void EchoToStderr(std::string_view text) {
  const std::string ready = TakeWholeLines(Pending, ConsoleTextAsUtf8(text));
  if (!ready.empty()) WriteToStderr(ready);
}

}  // namespace

std::string TakeWholeLines(std::string& pending, std::string_view utf8) {
  pending += utf8;
  if (pending.size() > LongestLine) {
    std::string all = std::move(pending) + '\n';
    pending.clear();
    return all;
  }
  const size_t end = pending.rfind('\n');
  if (end == std::string::npos) return {};
  std::string lines = pending.substr(0, end + 1);
  pending.erase(0, end + 1);
  return lines;
}

std::string ConsoleTextAsUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte == '\r' || byte == '\b' || byte == 7) continue;
    if (byte == '\n') {
      out += '\n';
    } else {
      AppendUtf8(out, byte == 0 ? U' ' : Cp437Glyph(byte));
    }
  }
  return out;
}

void OpenStderrEcho() { pc::ConsoleEcho = EchoToStderr; }

void CloseStderrEcho() {
  if (pc::ConsoleEcho != EchoToStderr) return;
  pc::ConsoleEcho = nullptr;
  if (!Pending.empty()) WriteToStderr(Pending + '\n');
  Pending.clear();
}

}  // namespace host
