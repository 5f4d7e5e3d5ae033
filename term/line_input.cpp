#include "term/line_input.h"

#include "pc/keystrokes.h"
#include "term/keys.h"
#include "term/output.h"

std::string ReadLine(uint8_t maxLen) {
  std::string line;
  for (;;) {
    uint8_t key = WaitKey();
    if (key == '\r') {
      WritePlainLine("");
      return line;
    }
    line = EditLine(line, KeyScanCode == pc::ScanCodeOf(pc::KeyDelete) ? 127 : key, maxLen);
    if (KeyInterrupted) return line;
  }
}

// DEL erases as backspace does: terminals of today send it for that key,
// and some for Delete, which ReadLine hands over as DEL.
std::string EditLine(std::string line, uint8_t key, uint8_t maxLen) {
  if (key == '\b' || key == 127) {
    if (!line.empty()) {
      line.pop_back();
      WritePlain("\b \b");
    }
  } else if (key >= 32) {
    if (line.size() < maxLen) {
      char c = static_cast<char>(key);
      line += c;
      WritePlain(std::string_view(&c, 1));
    }
  } else if (key == 24) {
    // Counted before the clear, which would make it 0.
    EraseChars(static_cast<uint8_t>(line.size()));
    line.clear();
  }
  return line;
}
