/*
 * Checks the screen line in both directions. One test writes a patterned 80x25 screen and parses
 * it back, while the reader for any size gets a 2x1 line built by a small hex encoder kept apart
 * from the writer under test. Two more tests feed in malformed lines: one asks only that the 80x25
 * parser fails, the other also looks for the reason in the error text.
 */
#include "host/screen_line.h"

#include <gtest/gtest.h>

namespace host {
namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // char may be signed, so without the cast a byte such as 0xdb would shift to a negative index.
    out += digits[static_cast<uint8_t>(c) >> 4];
    out += digits[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

TEST(ScreenLine, ReadsBackWhatItWrote) {
  uint8_t memory[ScreenBytes];
  // The product is cut to its low byte, so i = 37 (259) stores 3; the first bytes 0, 7, 14 and 21
  // are the 00070e15 expected below.
  for (int i = 0; i < ScreenBytes; ++i) memory[i] = static_cast<uint8_t>(i * 7);
  const std::string line = ScreenLine(memory, 24, 79);
  EXPECT_TRUE(line.starts_with("screen 80 25 80 25 00070e15")) << line.substr(0, 30);
  ScreenImage image;
  ASSERT_TRUE(ParseScreenLine(line, image));
  EXPECT_EQ(std::string(image.Memory, image.Memory + ScreenBytes), std::string(memory, memory + ScreenBytes));
  EXPECT_EQ(image.CursorRow, 24);
  EXPECT_EQ(image.CursorColumn, 79);
}

TEST(ScreenLine, AnythingElseIsRefused) {
  const uint8_t memory[ScreenBytes] = {};
  const std::string good = ScreenLine(memory, 0, 0);
  const std::string hex = good.substr(good.rfind(' ') + 1);
  // hex is the 8000 digits of an all-zero screen. The 40x25 line fails because its size calls for
  // only 4000 of them, and the line with 'A' because upper case is no digit here.
  const std::string lines[] = {"ok", "screen 80 25 1 1", "screen 40 25 1 1 " + hex,
                               "screen 80 25 0 1 " + hex, "screen 80 25 1 26 " + hex,
                               "screen 80 25 1 1 " + hex.substr(2), "screen 80 25 1 1 " + hex + "00",
                               "screen 80 25 1 1 A" + hex.substr(1), "screen 80 25 1x 1 " + hex};
  for (const std::string& line : lines) {
    ScreenImage image;
    EXPECT_FALSE(ParseScreenLine(line, image)) << line.substr(0, 30);
  }
}

TEST(ScreenLine, ReadsAnySizeWithItsCursor) {
  ScreenCells screen;
  std::string error;
  ASSERT_TRUE(ReadScreenLine("screen 2 1 1 1 " + Hex(std::string("A\x1f\xdb\x80", 4)), screen, error)) << error;
  EXPECT_EQ(screen.Columns, 2);
  EXPECT_EQ(screen.Rows, 1);
  EXPECT_EQ(screen.Cells, std::string("A\x1f\xdb\x80", 4));
  EXPECT_EQ(screen.CursorColumn, 0);
  EXPECT_EQ(screen.CursorRow, 0);
}

TEST(ScreenLine, RefusesAnythingElseWithAReason) {
  // Each reason is only a part of the full error. 99999 is a proper number but above the reader's
  // limit for a side, so it counts as a malformed answer and not as a wrong digit count.
  const struct {
    std::string answer;
    std::string reason;
  } cases[] = {
      {"error screen takes nothing after it", "refused the screen request: screen takes nothing after it"},
      {"", "not a screen answer"},
      {"ok", "not a screen answer"},
      {"screen 2 1 1 1", "not a screen answer"},
      {"screen 2 1 1 1 41074107 extra", "not a screen answer"},
      {"screen 0 1 1 1 ", "not a screen answer"},
      {"screen -2 1 1 1 41074107", "not a screen answer"},
      {"screen 2x 1 1 1 41074107", "not a screen answer"},
      {"screen 99999 99999 1 1 41074107", "not a screen answer"},
      {"screen 2 1 1 1 410741", "holds 6 hexadecimal digits, not the 8 of 2x1 cells"},
      {"screen 2 1 1 1 4107410g", "not a hexadecimal digit"},
      {"screen 2 1 1 1 410741-7", "not a hexadecimal digit"},
      {"screen 2 1 1 1 41074F07", "not a hexadecimal digit"},
      {"screen 2 1 3 1 41074107", "cursor outside its 2x1 cells"},
      {"screen 2 1 1 2 41074107", "cursor outside its 2x1 cells"},
  };
  for (const auto& c : cases) {
    ScreenCells screen;
    std::string error;
    EXPECT_FALSE(ReadScreenLine(c.answer, screen, error)) << c.answer;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.answer << " -> " << error;
  }
}

}  // namespace
}  // namespace host
