// Reading the sysop socket's screen answer into cells.
#include <charconv>
#include <cstdint>
#include <vector>

#include "host/words.h"
#include "tools/screen_cells.h"

namespace {

// Far beyond any text mode; keeps COLS x ROWS from overflowing.
constexpr int MaxSide = 10000;

// The whole field has to be one decimal number from 1 to MaxSide: "80" passes, while "80x" stops
// before the end of the field and "0" or "-5" falls out of range.
bool ReadNumber(std::string_view field, int& value) {
  const char* end = field.data() + field.size();
  const auto [stop, fault] = std::from_chars(field.data(), end, value);
  return fault == std::errc() && stop == end && value >= 1 && value <= MaxSide;
}

}  // namespace

bool ParseScreenAnswer(std::string_view answer, ScreenCells& screen, std::string& error) {
  if (answer.starts_with("error ")) {
    error = "the door refused the screen request: " + std::string(answer.substr(6));
    return false;
  }
  const std::vector<std::string_view> fields = host::Words(answer);
  int columns, rows, cursorColumn, cursorRow;
  // The field count comes first because the later tests index into `fields`. The cursor position
  // has to be valid too, though it is not kept.
  if (fields.size() != 6 || fields[0] != "screen" || !ReadNumber(fields[1], columns) ||
      !ReadNumber(fields[2], rows) || !ReadNumber(fields[3], cursorColumn) || !ReadNumber(fields[4], cursorRow)) {
    error = "not a screen answer: " + std::string(answer.substr(0, 60));
    return false;
  }
  const std::string_view hex = fields[5];
  // Two bytes a cell and two digits a byte make four digits a cell: 80x25 needs 8000.
  if (hex.size() != static_cast<size_t>(columns) * rows * 4) {
    error = "the screen answer holds " + std::to_string(hex.size()) + " hexadecimal digits, not the " +
            std::to_string(static_cast<size_t>(columns) * rows * 4) + " of " + std::to_string(columns) + "x" +
            std::to_string(rows) + " cells";
    return false;
  }
  std::string cells(hex.size() / 2, '\0');
  for (size_t i = 0; i < cells.size(); ++i) {
    const char* digits = hex.data() + 2 * i;
    uint8_t byte;
    // Exactly two digits must be used up: "4g" converts the 4 but stops one character early, so it
    // is refused.
    const auto [stop, fault] = std::from_chars(digits, digits + 2, byte, 16);
    if (fault != std::errc() || stop != digits + 2) {
      error = "the screen answer has a character that is not a hexadecimal digit";
      return false;
    }
    cells[i] = static_cast<char>(byte);
  }
  // Set only here, so a refused answer leaves the caller's screen as it was.
  screen = {columns, rows, std::move(cells)};
  return true;
}
