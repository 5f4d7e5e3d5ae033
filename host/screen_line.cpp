// Writing and reading the screen line of the sysop socket.
#include "host/screen_line.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "host/words.h"

namespace host {
namespace {

constexpr char Digits[] = "0123456789abcdef";
// Far beyond any text mode; keeps COLS x ROWS from overflowing.
constexpr int MaxSide = 10000;

// Takes lower case only, so 'A' gives -1 just as 'g' does; the caller tests for -1 before joining
// two digits into a byte.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// from_chars stops at the first character that is not part of the number, so stop == end is what
// refuses "2x". A minus sign does parse, and the lower bound of 1 then refuses "-2".
bool ReadNumber(std::string_view field, int& value) {
  const char* end = field.data() + field.size();
  const auto [stop, fault] = std::from_chars(field.data(), end, value);
  return fault == std::errc() && stop == end && value >= 1 && value <= MaxSide;
}

}  // namespace

std::string ScreenLine(const uint8_t* memory, int cursorRow, int cursorColumn) {
  std::string line = "screen " + std::to_string(pc::ScreenColumns) + " " + std::to_string(pc::ScreenRows) + " " +
                     std::to_string(cursorColumn + 1) + " " + std::to_string(cursorRow + 1) + " ";
  // 80 x 25 cells of two bytes make 8000 digits, reserved in one go so that the appends do not
  // keep regrowing the string.
  line.reserve(line.size() + ScreenBytes * 2);
  for (int i = 0; i < ScreenBytes; ++i) {
    line += Digits[memory[i] >> 4];
    line += Digits[memory[i] & 15];
  }
  return line;
}

bool ReadScreenLine(std::string_view line, ScreenCells& screen, std::string& error) {
  if (line.starts_with("error ")) {
    error = "the door refused the screen request: " + std::string(line.substr(6));
    return false;
  }
  const std::vector<std::string_view> fields = Words(line);
  int columns, rows, x, y;
  // The field count is tested first, so the indexes after it stay within the vector.
  if (fields.size() != 6 || fields[0] != "screen" || !ReadNumber(fields[1], columns) ||
      !ReadNumber(fields[2], rows) || !ReadNumber(fields[3], x) || !ReadNumber(fields[4], y)) {
    error = "not a screen answer: " + std::string(line.substr(0, 60));
    return false;
  }
  if (x > columns || y > rows) {
    error = "the screen answer puts the cursor outside its " + std::to_string(columns) + "x" +
            std::to_string(rows) + " cells";
    return false;
  }
  const std::string_view hex = fields[5];
  // Two bytes per cell and two digits per byte: 2x1 cells need 8 digits.
  const size_t digits = static_cast<size_t>(columns) * rows * 4;
  if (hex.size() != digits) {
    error = "the screen answer holds " + std::to_string(hex.size()) + " hexadecimal digits, not the " +
            std::to_string(digits) + " of " + std::to_string(columns) + "x" + std::to_string(rows) + " cells";
    return false;
  }
  // Decoded into a local string, so a bad digit leaves the caller's screen as it was.
  std::string cells(hex.size() / 2, '\0');
  for (size_t i = 0; i < cells.size(); ++i) {
    const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      error = "the screen answer has a character that is not a hexadecimal digit (0-9, a-f)";
      return false;
    }
    cells[i] = static_cast<char>(high << 4 | low);
  }
  screen = {columns, rows, std::move(cells), x - 1, y - 1};
  return true;
}

bool ParseScreenLine(std::string_view line, ScreenImage& image) {
  ScreenCells screen;
  std::string error;
  if (!ReadScreenLine(line, screen, error) || screen.Columns != pc::ScreenColumns || screen.Rows != pc::ScreenRows)
    return false;
  // Matching columns and rows also guarantee that Cells holds exactly ScreenBytes bytes, because
  // ReadScreenLine checked the digit count against them; the copy relies on this.
  std::memcpy(image.Memory, screen.Cells.data(), ScreenBytes);
  image.CursorColumn = screen.CursorColumn;
  image.CursorRow = screen.CursorRow;
  return true;
}

}  // namespace host
