// Writing and reading the screen line of the sysop socket.
#include "host/screen_line.h"

#include <charconv>

namespace host {
namespace {

constexpr char Digits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a decimal number and the space after it off the front of text.
bool TakeNumber(std::string_view& text, int& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  return true;
}

}  // namespace

std::string ScreenLine(const uint8_t* memory, int cursorRow, int cursorColumn) {
  std::string line = "screen " + std::to_string(pc::ScreenColumns) + " " + std::to_string(pc::ScreenRows) + " " +
                     std::to_string(cursorColumn + 1) + " " + std::to_string(cursorRow + 1) + " ";
  line.reserve(line.size() + ScreenBytes * 2);
  for (int i = 0; i < ScreenBytes; ++i) {
    line += Digits[memory[i] >> 4];
    line += Digits[memory[i] & 15];
  }
  return line;
}

bool ParseScreenLine(std::string_view line, ScreenImage& image) {
  constexpr std::string_view head = "screen ";
  if (!line.starts_with(head)) return false;
  line.remove_prefix(head.size());
  int columns, rows, x, y;
  if (!TakeNumber(line, columns) || !TakeNumber(line, rows) || !TakeNumber(line, x) || !TakeNumber(line, y)) {
    return false;
  }
  if (columns != pc::ScreenColumns || rows != pc::ScreenRows || x < 1 || x > columns || y < 1 || y > rows ||
      line.size() != ScreenBytes * 2) {
    return false;
  }
  for (int i = 0; i < ScreenBytes; ++i) {
    const int high = HexValue(line[i * 2]), low = HexValue(line[i * 2 + 1]);
    if (high < 0 || low < 0) return false;
    image.Memory[i] = static_cast<uint8_t>(high << 4 | low);
  }
  image.CursorColumn = x - 1;
  image.CursorRow = y - 1;
  return true;
}

}  // namespace host
