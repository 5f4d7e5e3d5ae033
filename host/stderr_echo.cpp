#include "host/stderr_echo.h"

#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"
#include "pc/console.h"

namespace host {
namespace {

void EchoToStderr(std::string_view text) {
  const std::string utf8 = ConsoleTextAsUtf8(text);
  size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t written = write(STDERR_FILENO, utf8.data() + done, utf8.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a log that refuses text loses it; the door goes on
    done += static_cast<size_t>(written);
  }
}

}  // namespace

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
void CloseStderrEcho() { pc::ConsoleEcho = nullptr; }

}  // namespace host
