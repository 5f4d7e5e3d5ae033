/*
 * Compares the printed forms of an order with exact expected strings: the JSON line, the mbox
 * message and the list row. DemoOrder builds the order in memory by passing a made header record
 * and message text through ParseHeaderRecord and SplitTextLines, so no message area on disk is
 * needed. Some tests then overwrite single fields, such as From, Date or TextModified, and format
 * the order again.
 */
#include "tools/orders/format.h"

#include <gtest/gtest.h>

#include "tools/orders/testing.h"

namespace orders {

namespace {

// An empty description is allowed and serves the tests that look only at header fields. HasText is
// set by hand because no text file is read here.
Order DemoOrder(std::initializer_list<std::string> description) {
  Order order;
  ParseHeaderRecord(HeaderRecord("Quillon", "Demo Caller", "12/22/26 20:15", 1), order);
  order.HasText = true;
  order.Lines = SplitTextLines(MessageText(description));
  return order;
}

TEST(Json, OneObjectPerOrderOnOneLine) {
  // The order's text is CP437, where \x82 is é, and the expected line is UTF-8. The colour codes
  // around "yellow" must vanish and the quotes must be escaped. The description follows five fixed
  // lines and has five empty ones after it.
  Order order = DemoOrder({"A \"lighthouse\"", "in @X0Eyellow@X07 \x82t\x82"});
  EXPECT_EQ(JsonLine(order, false),
            "{\"number\":1,\"to\":\"Quillon\",\"from\":\"Demo Caller\",\"subject\":\"ASCII Request\","
            "\"date\":\"12/22/26\",\"time\":\"20:15\",\"lines\":[\"Tessarin by Halvek/ZUNT!\",\"\","
            "\"Demo Caller Have an ASCII Request for you!\",\"" + std::string(59, '-') +
            "\",\"\",\"A \\\"lighthouse\\\"\",\"in yellow été\",\"\",\"\",\"\",\"\",\"\"]}\n");
  order.File = "unfiled-20261222-201500-n1-1";
  // The commas on both sides show that the file name sits between two other members.
  EXPECT_NE(JsonLine(order, true).find(",\"file\":\"unfiled-20261222-201500-n1-1\","), std::string::npos);
}

TEST(Mbox, MessageWithHeaderFieldsAndQuotedFromLines) {
  // Only "From " at the start, after any ">"s, is quoted: "Fromage" lacks the blank and "  From
  // here" starts with blanks.
  Order order = DemoOrder({"From the shore", ">From the sea", "Fromage", "  From here"});
  std::string mbox = MboxMessage(order);
  EXPECT_EQ(mbox.substr(0, mbox.find("\n\n") + 2),
            "From caller@quorla.invalid Tue Dec 22 20:15:00 2026\n"
            "From: \"Demo Caller\" <caller@quorla.invalid>\n"
            "To: \"Quillon\" <artist@quorla.invalid>\n"
            "Subject: ASCII Request\n"
            "Date: Tue, 22 Dec 2026 20:15:00 -0000\n"
            "X-Quorla-Order: 1\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: 8bit\n\n");
  EXPECT_NE(mbox.find("\n>From the shore\n>>From the sea\nFromage\n  From here\n"), std::string::npos);
  EXPECT_EQ(mbox.substr(mbox.size() - 3), "\n\n\n");  // the last empty text line, then the gap
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  while (times--) out += piece;
  return out;
}

// In the long case 44 a's and a two-byte é make 46 bytes. A cut at 45 would fall inside the é, so
// the first word ends at 44 and the é gets a word of its own.
TEST(Mbox, NonAsciiNamesAreEncodedWords) {
  struct Case {
    std::string Value, Field;
  } cases[] = {
      {"ASCII Request", "ASCII Request"},
      {"Jos\xC3\xA9", "=?UTF-8?B?Sm9zw6k=?="},
      // Long values split between characters, never inside one.
      {std::string(44, 'a') + "\xC3\xA9", "=?UTF-8?B?" + Repeat("YWFh", 14) + "YWE=?= =?UTF-8?B?w6k=?="},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderValue(c.Value), c.Field) << c.Value;
  Order order = DemoOrder({});
  order.From = "Ren\x82";
  EXPECT_NE(MboxMessage(order).find("\nFrom: =?UTF-8?B?UmVuw6k=?= <caller@quorla.invalid>\n"), std::string::npos);
}

TEST(Mbox, DatesOfTheHeader) {
  struct Case {
    std::string Date, Time;
    bool Reads;
    std::string Mail;
  } cases[] = {
      {"12/22/26", "20:15", true, "Tue, 22 Dec 2026 20:15:00 -0000"},
      {"01/01/80", "00:00:59", true, "Tue, 01 Jan 1980 00:00:59 -0000"},
      {"02/29/96", "23:59", true, "Thu, 29 Feb 1996 23:59:00 -0000"},
      {"02/30/96", "23:59", false, ""},
      {"13/01/26", "10:00", false, ""},
      {"12/22/26", "24:00", false, ""},
      {"12-22-26", "20:15", false, ""},
      {"", "", false, ""},
  };
  for (const Case& c : cases) {
    std::string mail;
    EXPECT_EQ(MailDate(c.Date, c.Time, mail), c.Reads) << c.Date << " " << c.Time;
    // A refused date leaves the result untouched, so there is nothing to compare.
    if (c.Reads) {
      EXPECT_EQ(mail, c.Mail);
    }
  }
  Order order = DemoOrder({});
  // Seven characters cannot be "MM/DD/YY", so the change time is used: 86400 seconds is one day
  // after the start of 1970, marked +0000 as UTC.
  order.Date = "someday";
  order.TextModified = 86400;  // the text file's time, then
  EXPECT_NE(MboxMessage(order).find("\nDate: Fri, 02 Jan 1970 00:00:00 +0000\n"), std::string::npos);
  // Times a file system may hold: beyond the calendar, in the year 10000, and
  // one whose year overflows an int.
  for (const int64_t far : {INT64_MAX, int64_t{253402300800}, int64_t{67768003120048560}}) {
    // The separator line and the Date field must both fall back to the start of 1970.
    order.TextModified = far;
    const std::string message = MboxMessage(order);
    EXPECT_TRUE(message.starts_with("From caller@quorla.invalid Thu Jan  1 00:00:00 1970\n")) << message;
    EXPECT_NE(message.find("\nDate: Thu, 01 Jan 1970 00:00:00 +0000\n"), std::string::npos) << far;
  }
}

TEST(List, RowsCutToTheirColumns) {
  Order order = DemoOrder({"A @X0Elighthouse@X07 at night"});
  order.To = std::string(40, 'T');
  EXPECT_EQ(ListHeading(),
            "Number  Date      Time   To                From                  Subject         Description\n");
  EXPECT_EQ(ListRow(order), "     1  12/22/26  20:15  " + std::string(16, 'T') +
                                "  Demo Caller           ASCII Request   A lighthouse at night\n");
}

}  // namespace

}  // namespace orders
