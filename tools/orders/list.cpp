// An order as a row of the list and as a whole message.
#include <cstdio>

#include "host/cp437.h"
#include "tools/orders/format.h"
#include "tools/orders/text.h"

namespace orders {

namespace {

// The text without codes, cut or padded to `width` columns (one CP437 byte
// is one column), in UTF-8.
std::string Column(std::string_view cp437, size_t width) {
  // Codes go first, so they take up no columns. The cut comes before the conversion because é is
  // one byte in CP437 but two in UTF-8.
  std::string text = StripCodes(cp437).substr(0, width);
  text.resize(width, ' ');
  return host::Cp437ToUtf8(text);
}

std::string Row(const std::string& number, std::string_view date, std::string_view time, std::string_view to,
                std::string_view from, std::string_view subject, std::string_view description) {
  char padded[16];
  // The number comes as text so that the heading can share this function. It is right-aligned to
  // six places; a longer one pushes the row to the right and is not cut.
  std::snprintf(padded, sizeof padded, "%6s", number.c_str());
  // The description is the last column, so it is neither cut nor padded.
  std::string row = std::string(padded) + "  " + Column(date, 8) + "  " + Column(time, 5) + "  " + Column(to, 16) +
                    "  " + Column(from, 20) + "  " + Column(subject, 14) + "  " + host::Cp437ToUtf8(StripCodes(description));
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row + "\n";
}

}  // namespace

std::string ListHeading() { return Row("Number", "Date", "Time", "To", "From", "Subject", "Description"); }

std::string ListRow(const Order& order) {
  return Row(std::to_string(order.Number), order.Date, order.Time, order.To, order.From, order.Subject,
             FirstDescriptionLine(order));
}

std::string ShownOrder(const Order& order, bool colour) {
  auto field = [](const char* name, std::string_view value) {
    return std::string(name) + host::Cp437ToUtf8(StripCodes(value)) + "\n";
  };
  std::string out = "Number:  " + std::to_string(order.Number) + "\n";
  out += field("To:      ", order.To);
  out += field("From:    ", order.From);
  out += field("Subject: ", order.Subject);
  // Without a time the date stands alone, with no blank after it.
  out += field("Date:    ", order.Date + (order.Time.empty() ? "" : " " + order.Time));
  out += field("File:    ", order.File);
  out += "\n";
  // One attribute variable serves all lines of the order and starts from PlainAttribute again for
  // the next order.
  uint8_t attribute = PlainAttribute;
  for (const std::string& line : order.Lines)
    out += (colour ? AnsiLine(line, attribute) : host::Cp437ToUtf8(StripCodes(line))) + "\n";
  return out;
}

}  // namespace orders
