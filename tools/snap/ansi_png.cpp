// Drawing ANSI bytes as a PNG picture with libansilove.
#include "tools/snap/ansi_png.h"

#include <ansilove.h>

#include <algorithm>
#include <vector>

namespace snap {

std::string_view WithoutCutSequence(std::string_view ansi) {
  const size_t escape = ansi.rfind('\x1b');
  if (escape == std::string_view::npos) return ansi;
  const std::string_view tail = ansi.substr(escape + 1);
  if (tail.empty()) return ansi.substr(0, escape);
  if (tail[0] != '[') return ansi;
  // Parameters and intermediates only (no final byte yet): cut off.
  for (const char c : tail.substr(1))
    if (c < 0x20 || c > 0x3F) return ansi;
  return ansi.substr(0, escape);
}

namespace {

// The final bytes that both the renderer and MeasureAnsi read as the same
// move (or as none): cursor moves, position, save and restore, clears, colour.
bool KnownFinal(char c) { return std::string_view("ABCDHfsuJKm").find(c) != std::string_view::npos; }

}  // namespace

std::string OnlyWholeSequences(std::string_view ansi) {
  std::string whole;
  whole.reserve(ansi.size());
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] != '\x1b') {
      whole += ansi[i];
      continue;
    }
    // An ESC that starts no sequence is left out too: kept, it would start
    // one with what follows a sequence left out ("ESC ESC[4P [300H").
    if (i + 1 >= ansi.size() || ansi[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < ansi.size() && ((ansi[j] >= '0' && ansi[j] <= '9') || ansi[j] == ';')) ++j;
    if (j < ansi.size() && ansi[j] >= 0x40 && ansi[j] <= 0x7E) {
      // A sequence the renderer does not know leaves its numbers to the
      // next one (ESC[300w then ESC[H goes to row 300): it is left out whole.
      if (KnownFinal(ansi[j])) whole.append(ansi.substr(i, j + 1 - i));
      i = j;
    } else {
      i = j - 1;  // the sequence's start and digits are left out; what broke it is read as itself
    }
  }
  return whole;
}

AnsiExtent MeasureAnsi(std::string_view ansi, int columns) {
  // Far past any bound, small enough that no sum of two overflows.
  constexpr int64_t Far = int64_t{1} << 40;
  AnsiExtent extent;
  int64_t row = 0, column = 0, savedRow = 0, savedColumn = 0;
  const auto reach = [&] { extent.Rows = std::max(extent.Rows, std::min(row, Far) + 1); };
  for (size_t i = 0; i < ansi.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ansi[i]);
    if (c == '\x1b' && i + 1 < ansi.size() && ansi[i + 1] == '[') {
      int64_t numbers[2] = {0, 0};
      int count = 0;
      size_t j = i + 2;
      for (; j < ansi.size() && ansi[j] >= 0x20 && ansi[j] <= 0x3F; ++j) {
        if (ansi[j] == ';') {
          count = std::min(count + 1, 2);
        } else if (ansi[j] >= '0' && ansi[j] <= '9' && count < 2) {
          numbers[count] = std::min(numbers[count] * 10 + (ansi[j] - '0'), Far);
        }
      }
      if (j == ansi.size()) break;
      const int64_t n = std::max<int64_t>(numbers[0], 1);
      switch (ansi[j]) {
        case 'A': row = std::max<int64_t>(row - n, 0); break;
        case 'B': row = std::min(row + n, Far); break;
        case 'C': column = std::min<int64_t>(column + n, columns - 1); break;
        case 'D': column = std::max<int64_t>(column - n, 0); break;
        case 'H': case 'f':
          row = n - 1;
          column = std::min<int64_t>(std::max<int64_t>(numbers[1], 1) - 1, columns - 1);
          break;
        case 's': savedRow = row, savedColumn = column; break;
        case 'u': row = savedRow, column = savedColumn; break;
        case 'J':
          if (numbers[0] == 2) row = column = 0;  // the rows reached before stay reached
          break;
        default: break;
      }
      reach();
      i = j;
    } else if (c == '\n') {
      row = std::min(row + 1, Far), column = 0;
      reach();
    } else if (c == '\r') {
      column = 0;
    } else {
      extent.Draws = true;
      reach();
      column += c == '\t' ? 8 : 1;
      if (column >= columns) row = std::min(row + 1, Far), column = 0;
    }
  }
  return extent;
}

bool AnsiToPng(std::string_view ansi, int columns, std::string& png, std::string& error) {
  const std::string whole = OnlyWholeSequences(WithoutCutSequence(ansi));
  ansi = whole;
  const AnsiExtent extent = MeasureAnsi(ansi, columns);
  if (!extent.Draws) {
    error = "there is nothing to draw";
    return false;
  }
  if (extent.Rows * columns > MaxPictureCells) {
    error = "the picture would be " + std::to_string(columns) + " columns by " + std::to_string(extent.Rows) +
            " rows, more than " + std::to_string(MaxPictureCells) + " cells";
    return false;
  }
  ansilove_ctx context;
  ansilove_options options;
  if (ansilove_init(&context, &options) != 0) {
    error = "the renderer could not start";
    return false;
  }
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  options.columns = static_cast<int16_t>(columns);
  options.icecolors = false;  // bit 7 blinks, as on the door's screen
  std::vector<uint8_t> bytes(ansi.begin(), ansi.end());
  context.buffer = bytes.data();
  context.length = bytes.size();
  bool drawn = ansilove_ansi(&context, &options) == 0;
  if (drawn && (context.png.buffer == nullptr || context.png.length <= 0)) {
    drawn = false;
    error = "the renderer drew nothing";
  } else if (drawn) {
    png.assign(reinterpret_cast<const char*>(context.png.buffer), static_cast<size_t>(context.png.length));
  } else {
    const char* reason = ansilove_error(&context);
    error = std::string("the renderer failed: ") + (reason ? reason : "no reason given");
  }
  context.buffer = nullptr;  // ours, not a mapping the library made
  context.length = 0;
  ansilove_clean(&context);
  return drawn;
}

}  // namespace snap
