// The ways an order is printed: a row of the list, the whole message, a JSON
// line and an mbox message.
#pragma once
#include <string>

#include "tools/orders/order.h"

namespace orders {

// The list's heading and one row per order (number, date, time, to, from,
// subject, first description line), each ended by a newline.
std::string ListHeading();
std::string ListRow(const Order& order);
// The message: its header fields, a blank line and its text; with terminal
// colours for the colour codes, or without the codes.
std::string ShownOrder(const Order& order, bool colour);
// One JSON object on one line (with a newline): number, to, from, subject,
// date, time and lines, the strings in UTF-8 with the codes taken out; a
// kept unfiled order also gets its file name.
std::string JsonLine(const Order& order, bool withFile);
// One mbox message: the "From " line, RFC 5322 header fields, the text in
// UTF-8 without codes, each line starting with ">"s and "From " given one
// more ">", and a blank line after it.
std::string MboxMessage(const Order& order);
// A header field's value: as it is when printable ASCII, else one RFC 2047
// encoded word per UTF-8 character run.
std::string HeaderValue(std::string_view utf8);
// "Tue, 22 Dec 2026 20:15:00 -0000" for the header's date ("MM/DD/YY") and
// time ("HH:MM" or "HH:MM:SS"); false when they do not read as a time.
bool MailDate(const std::string& date, const std::string& time, std::string& mailDate);

}  // namespace orders
