#include <gtest/gtest.h>

#include <cstdint>

#include "tools/snap/ansi_png.h"
#include "tools/snap/screen_cells.h"

namespace snap {

namespace {

using host::ScreenCells;

// A screen of the given size, every cell a grey-on-black space.
ScreenCells Blank(int columns, int rows) {
  ScreenCells screen{columns, rows, ""};
  for (int i = 0; i < columns * rows; ++i) screen.Cells += std::string(" \x07", 2);
  return screen;
}

uint32_t BigEndian(const std::string& data, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(data[at + i]);
  return value;
}

TEST(CellsToAnsi, PlacesEachRowAndSetsRenditionOnlyWhenItChanges) {
  const ScreenCells screen{3, 2, "a\x07" "b\x07" "c\x1f" "d\x1f" "e\x1f" "f\x07"};
  EXPECT_EQ(CellsToAnsi(screen),
            "\x1b[1;1H\x1b[0;37;40mab\x1b[0;1;37;44mc\x1b[2;1Hde\x1b[0;37;40mf\x1b[0m");
}

TEST(CellsToAnsi, RenditionOfEachAttribute) {
  const struct {
    uint8_t attribute;
    const char* rendition;
  } cases[] = {
      {0x00, "\x1b[0;30;40m"},    // black on black
      {0x01, "\x1b[0;34;40m"},    // blue: ANSI 4
      {0x14, "\x1b[0;31;44m"},    // red on blue
      {0x36, "\x1b[0;33;46m"},    // brown on cyan
      {0x0E, "\x1b[0;1;33;40m"},  // yellow: bright brown
      {0x8C, "\x1b[0;1;5;31;40m"},  // blinking light red
      {0xF0, "\x1b[0;5;30;47m"},  // blink, black on grey
  };
  for (const auto& c : cases) {
    const ScreenCells screen{1, 1, std::string{'x', static_cast<char>(c.attribute)}};
    EXPECT_EQ(CellsToAnsi(screen), std::string("\x1b[1;1H") + c.rendition + "x\x1b[0m") << int{c.attribute};
  }
}

TEST(CellsToAnsi, GlyphsThatShareAByteWithAControlBecomeLookAlikes) {
  ScreenCells screen{7, 1, ""};
  for (const char glyph : std::string("\x00\x09\x0a\x0d\x1a\x1b\x01", 7)) screen.Cells += std::string{glyph, '\x07'};
  EXPECT_EQ(CellsToAnsi(screen), std::string("\x1b[1;1H\x1b[0;37;40m o\x08\x0e\x10\x11\x01\x1b[0m"));
}

// The picture has one 8x16 cell per screen cell: a full last column neither
// adds a row nor shifts the next one.
TEST(CellsToAnsi, DrawsAsAPictureOfTheScreenSize) {
  ScreenCells screen = Blank(80, 25);
  for (size_t i = 0; i < screen.Cells.size(); i += 2) screen.Cells[i] = '\xdb';
  std::string png, error;
  ASSERT_TRUE(AnsiToPng(CellsToAnsi(screen), 80, png, error)) << error;
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(BigEndian(png, 16), 640u);
  EXPECT_EQ(BigEndian(png, 20), 400u);
}

TEST(AnsiToPng, NothingToDrawIsAnError) {
  std::string png, error;
  for (const char* input : {"", "\x1b[0m", "\r\n\x1b[5B"}) {
    EXPECT_FALSE(AnsiToPng(input, 80, png, error)) << input;
    EXPECT_EQ(error, "there is nothing to draw");
  }
}

TEST(MeasureAnsi, RowsTheCursorReaches) {
  const struct {
    const char* Ansi;
    int Columns;
    int64_t Rows;
  } cases[] = {
      {"A", 80, 1},
      {"A\r\nB\r\n", 80, 3},                       // the row after the last new line
      {"ABCDE", 2, 3},                                // wrapped at the columns
      {"\x1b[200000B1", 80, 200001},
      {"\x1b[9;1HA", 80, 9},
      {"\x1b[5BA\x1b[3AB", 80, 6},
      {"\x1b[99999999999999999999B1", 80, (int64_t{1} << 40) + 1},  // no overflow
      {"\x1b[20BA\x1b[2JB", 80, 21},                 // a clear takes the cursor home, the rows stay
      {"\x1b[s\x1b[7BA\x1b[uB", 80, 8},
  };
  for (const auto& c : cases) {
    const AnsiExtent extent = MeasureAnsi(c.Ansi, c.Columns);
    EXPECT_EQ(extent.Rows, c.Rows) << c.Ansi;
    EXPECT_TRUE(extent.Draws) << c.Ansi;
  }
}

// A few bytes of cursor moves would ask the renderer for gigabytes.
TEST(AnsiToPng, APictureOverTheBoundIsRefusedBeforeDrawing) {
  std::string png, error;
  EXPECT_FALSE(AnsiToPng("\x1b[200000B1", 80, png, error));
  EXPECT_EQ(error, "the picture would be 80 columns by 200001 rows, more than 200000 cells");
  EXPECT_TRUE(png.empty());
  ASSERT_TRUE(AnsiToPng("\x1b[2499B1", 80, png, error)) << error;  // 2500 rows of 80: at the bound
  EXPECT_EQ(BigEndian(png, 20), 2500u * 16);
}

// A broken sequence (a byte that is no final ends it) could be read by the
// renderer as a cursor move past the bound; it is left out, digits and all.
TEST(AnsiToPng, ABrokenSequenceIsLeftOutWithItsDigits) {
  EXPECT_EQ(OnlyWholeSequences(std::string("A\x1b[100019\0\x02H\x1b[1;2HB\x1b[?7h", 24)),
            std::string("A\0\x02H\x1b[1;2HB?7h", 14));
  std::string png, error;
  ASSERT_TRUE(AnsiToPng(std::string("PEB\x1b[100019\0\x02\xb9HP", 16), 80, png, error)) << error;
  EXPECT_EQ(BigEndian(png, 20), 16u);  // one row
  // An unknown final byte would hand its numbers to the next sequence.
  EXPECT_EQ(OnlyWholeSequences("A\x1b[300;1wf\x1b[2q\x1b[H\x1b[1;33mB"), "Af\x1b[H\x1b[1;33mB");
  // Nor may a lone ESC start a sequence with what follows one left out.
  EXPECT_EQ(OnlyWholeSequences("A\x1b\x1b[4P[300HB\x1b"), "A[300HB");
  for (const char* input : {"A\x1b[67785;830wf-\x1b[HB", "A\x1b\x1b[4P[37333H\x1b[B"}) {
    ASSERT_TRUE(AnsiToPng(input, 80, png, error)) << error;
    EXPECT_LE(BigEndian(png, 20), 32u) << input;
  }
}

// A capture cut off inside an escape sequence draws as if it ended before.
TEST(AnsiPng, ASequenceCutOffAtTheEndDrawsNothing) {
  std::string whole, cut, error;
  ASSERT_TRUE(AnsiToPng("AB", 80, whole, error)) << error;
  for (const char* input : {"AB\x1b", "AB\x1b[", "AB\x1b[33", "AB\x1b[1;33"}) {
    ASSERT_TRUE(AnsiToPng(input, 80, cut, error)) << error;
    EXPECT_EQ(cut, whole) << input + 2;
  }
  EXPECT_EQ(WithoutCutSequence("AB\x1b[33mC"), "AB\x1b[33mC");
  EXPECT_EQ(WithoutCutSequence("\x1b[2J\x1b[0"), "\x1b[2J");
  EXPECT_FALSE(AnsiToPng("\x1b[33", 80, cut, error));
  EXPECT_EQ(error, "there is nothing to draw");
}

}  // namespace

}  // namespace snap
