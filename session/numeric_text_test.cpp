/*
 * Pins the edges of the text rules with literal inputs: range limits, signs, blanks, stray
 * characters and bytes beyond ASCII.
 */
#include <gtest/gtest.h>

#include "session/drop_files.h"

namespace {

struct NumericCase {
  const char* Text;
  int32_t Value;
};

TEST(TextToInt, DecimalOrDollarHexElseZero) {
  // 2147483648 passes the digit loop's bound of INT32_MAX + 1 and is refused only after the sign
  // is applied, so that -2147483648 can still be read. The twenty nines are refused inside the
  // loop, before 64 bits could overflow.
  const NumericCase cases[] = {
      {"$3F8", 0x3F8},        {"1016", 1016},       {"3F8", 0},        {" +12", 12},
      {"-", 0},               {"$", 0},             {"$123456789", 0}, {"2147483648", 0},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"", 0},  {"   ", 0},
      {"007", 7},             {"$0a", 10},          {"$FFFFFFFF", -1}, {"-$10", -16},
      {"12 ", 0},             {"1 2", 0},           {"+-1", 0},        {"$G", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(TextHelpers, IntToTextAndUpperCase) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-300), "-300");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(UpperCase("abz AZ09{}\x81\xE1"), "ABZ AZ09{}\x81\xE1");
}

}  // namespace
