#include "host/screen_line.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ScreenLine, ReadsBackWhatItWrote) {
  uint8_t memory[ScreenBytes];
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
  const std::string lines[] = {"ok", "screen 80 25 1 1", "screen 40 25 1 1 " + hex,
                               "screen 80 25 0 1 " + hex, "screen 80 25 1 26 " + hex,
                               "screen 80 25 1 1 " + hex.substr(2), "screen 80 25 1 1 " + hex + "00",
                               "screen 80 25 1 1 A" + hex.substr(1), "screen 80 25 1x 1 " + hex};
  for (const std::string& line : lines) {
    ScreenImage image;
    EXPECT_FALSE(ParseScreenLine(line, image)) << line.substr(0, 30);
  }
}

}  // namespace
}  // namespace host
