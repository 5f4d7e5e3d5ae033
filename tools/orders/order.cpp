// Reading an order's header record and splitting its text into lines.
#include "tools/orders/order.h"

#include <cstddef>
#include <cstring>

#include "app/message_writer.h"

namespace orders {

namespace {

// The text of a LenString field when its bytes are all within `size`.
template <size_t N>
bool FieldText(const pc::LenString<N>& field, size_t offset, size_t size, std::string& text) {
  if (offset + sizeof field > size) {
    text.clear();
    return false;
  }
  text = field.Text();
  return true;
}

constexpr size_t DescriptionLine = 5;  // the sixth line, counting from 0

}  // namespace

bool ParseHeaderRecord(std::string_view bytes, Order& order) {
  MessageHeader header;
  std::memset(&header, 0, sizeof header);
  size_t size = bytes.size() < sizeof header ? bytes.size() : sizeof header;
  if (size > 0) std::memcpy(&header, bytes.data(), size);  // an empty view may have no bytes at all
  std::string dateTime;
  bool whole = FieldText(header.ToName, offsetof(MessageHeader, ToName), size, order.To);
  whole &= FieldText(header.FromName, offsetof(MessageHeader, FromName), size, order.From);
  whole &= FieldText(header.Subject, offsetof(MessageHeader, Subject), size, order.Subject);
  whole &= FieldText(header.DateTime, offsetof(MessageHeader, DateTime), size, dateTime);
  // The date and the time are one field, separated by its first blank.
  size_t blank = dateTime.find(' ');
  order.Date = dateTime.substr(0, blank);
  order.Time = blank == std::string::npos ? "" : dateTime.substr(blank + 1);
  whole &= offsetof(MessageHeader, MsgNumber) + sizeof header.MsgNumber <= size;
  order.Number = whole ? header.MsgNumber : 0;
  order.HasHeader = true;
  return whole && size == sizeof header;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string_view FirstDescriptionLine(const Order& order) {
  return order.Lines.size() > DescriptionLine ? std::string_view(order.Lines[DescriptionLine]) : "";
}

}  // namespace orders
