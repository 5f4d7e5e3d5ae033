/*
 * Tests how an order is taken apart in memory: its fixed-size header record into fields, and its
 * text into lines. Records and texts come from the helpers HeaderRecord and MessageText and are
 * then damaged or cut at chosen bytes. The cut sizes follow the record's layout, so a change to
 * that layout changes the numbers here too.
 */
#include "tools/orders/order.h"

#include <gtest/gtest.h>

#include "tools/orders/testing.h"

namespace orders {

namespace {

TEST(HeaderRecord, ReadsEveryFieldAsTheDoorWritesIt) {
  Order order;
  EXPECT_TRUE(ParseHeaderRecord(HeaderRecord("Quillon", "Demo Caller", "12/22/26 20:15", 7), order));
  EXPECT_EQ(order.To, "Quillon");
  EXPECT_EQ(order.From, "Demo Caller");
  EXPECT_EQ(order.Subject, "ASCII Request");
  EXPECT_EQ(order.Date, "12/22/26");
  EXPECT_EQ(order.Time, "20:15");
  EXPECT_EQ(order.Number, 7);
  EXPECT_TRUE(order.HasHeader);
}

TEST(HeaderRecord, OverlongLengthsStayInTheirFieldAndTornRecordsKeepWhatIsThere) {
  std::string record = HeaderRecord("Quillon", "Demo Caller", "12/22/26", 3);
  // The first byte is the length of ToName, whose characters follow it.
  record[0] = static_cast<char>(200);  // ToName claims 200 bytes of its 30
  Order order;
  EXPECT_TRUE(ParseHeaderRecord(record, order));
  EXPECT_EQ(order.To.size(), 30u);
  // Only the start is compared, since the rest of the 30 bytes is whatever the field held after
  // the name.
  EXPECT_EQ(order.To.substr(0, 7), "Quillon");
  EXPECT_EQ(order.Date, "12/22/26");
  // With no blank in the date and time field, all of it is the date.
  EXPECT_EQ(order.Time, "");

  struct Case {
    size_t Size;
    std::string To, From;
    int32_t Number;
  } cases[] = {{0, "", "", 0},
               {31, "Quillon", "", 0},
               {61, "Quillon", "", 0},
               {62, "Quillon", "Demo Caller", 0},
               {146, "Quillon", "Demo Caller", 0},
               {149, "Quillon", "Demo Caller", 3}};
  // Each name field takes 31 bytes, a length and 30 characters. At 61 bytes FromName lacks its
  // last byte and reads as empty although its text is there; at 62 it is whole. At 149 even the
  // number can be read, but the record is still short, so the answer stays false.
  for (const Case& c : cases) {
    Order torn;
    EXPECT_FALSE(ParseHeaderRecord(HeaderRecord("Quillon", "Demo Caller", "x", 3).substr(0, c.Size), torn)) << c.Size;
    EXPECT_EQ(torn.To, c.To) << c.Size;
    EXPECT_EQ(torn.From, c.From) << c.Size;
    EXPECT_EQ(torn.Number, c.Number) << c.Size;
  }
  Order none;  // an empty view need not point at any bytes
  EXPECT_FALSE(ParseHeaderRecord(std::string_view(), none));
  EXPECT_TRUE(none.To.empty() && none.Date.empty());
  EXPECT_EQ(none.Number, 0);
}

TEST(TextLines, EveryLineEndingAndTheEndOfFileMark) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\nb\x1aignored\r\n", {"a", "b"}},
      {"", {}},
      {"\r\n", {""}},
  };
  // A final line ending adds no empty line, while "\r\n" alone is one empty line.
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.Text), c.Lines) << c.Text;
}

TEST(TextLines, TheDescriptionStartsOnTheSixthLine) {
  Order order;
  EXPECT_EQ(FirstDescriptionLine(order), "");
  order.Lines = SplitTextLines(MessageText({"A lighthouse", "at night"}));
  // Five lines before the description, its two lines and five empty ones after it.
  EXPECT_EQ(order.Lines.size(), 12u);
  EXPECT_EQ(FirstDescriptionLine(order), "A lighthouse");
}

}  // namespace

}  // namespace orders
