/*
 * Reads the key table at QUORLA_CLIENT_KEYS into a list and finds scan codes by key name.
 * ClientKeys loads the list on its first call and hands out the same one afterwards. A row is cut
 * at its first two bars into terminal, key and bytes; empty lines and those starting with # are
 * skipped.
 */
#include "pc/testing/client_keys.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "pc/keystrokes.h"

namespace pc::testing {
namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // Takes \x and two hex digits as one byte, so \x1B[A gives 1Bh, '[' and 'A'. A \x with fewer
    // than two characters after it stays as text.
    if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
      bytes += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::vector<ClientKey> Load() {
  std::ifstream in(QUORLA_CLIENT_KEYS);
  if (!in) throw std::runtime_error("cannot read " QUORLA_CLIENT_KEYS);
  std::vector<ClientKey> keys;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find('|');
    const size_t next = line.find('|', bar + 1);
    // The bytes are trimmed before they are unescaped, so a space written as \x20 survives.
    keys.push_back({Trim(line.substr(0, bar)), Trim(line.substr(bar + 1, next - bar - 1)),
                    Unescape(Trim(line.substr(next + 1)))});
  }
  return keys;
}

}  // namespace

uint8_t ClientKey::ScanCode() const {
  // One byte carries no scan code, whatever the key: a Delete sent as 7Fh answers 0.
  if (Bytes.size() == 1) return 0;
  const struct {
    const char* Name;
    uint16_t Keystroke;
  } named[] = {{"Up", KeyUp},       {"Down", KeyDown},     {"Left", KeyLeft},     {"Right", KeyRight},
               {"Home", KeyHome},   {"End", KeyEnd},       {"PgUp", KeyPgUp},     {"PgDn", KeyPgDn},
               {"Insert", KeyInsert}, {"Delete", KeyDelete}};
  for (const auto& n : named)
    if (Key == n.Name) return ScanCodeOf(n.Keystroke);
  for (int n = 1; n <= 10; ++n)
    if (Key == "F" + std::to_string(n)) return ScanCodeOf(FunctionKey(n));
  return 0;
}

const std::vector<ClientKey>& ClientKeys() {
  static const std::vector<ClientKey> keys = Load();
  return keys;
}

}  // namespace pc::testing
