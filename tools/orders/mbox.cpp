// An order as one mbox message: RFC 5322 header fields, a UTF-8 body, and
// ">From " quoting of the body's lines.
#include <cstdio>
#include <ctime>

#include "host/cp437.h"
#include "tools/orders/format.h"
#include "tools/orders/text.h"

namespace orders {

namespace {

constexpr const char* Days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Orders come from no real mail system; their addresses say so.
constexpr const char* CallerAddress = "caller@quorla.invalid";
constexpr const char* ArtistAddress = "artist@quorla.invalid";

constexpr const char* MailFormat = "%s, %02d %s %04d %02d:%02d:%02d";

bool Digits(const std::string& text, size_t at, int& value) {
  if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
    return false;
  value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

bool ReadTime(const std::string& date, const std::string& time, std::tm& when) {
  int month, day, year, hour, minute, second = 0;
  if (date.size() != 8 || date[2] != '/' || date[5] != '/' || !Digits(date, 0, month) || !Digits(date, 3, day) ||
      !Digits(date, 6, year))
    return false;
  if ((time.size() != 5 && time.size() != 8) || time[2] != ':' || !Digits(time, 0, hour) || !Digits(time, 3, minute))
    return false;
  if (time.size() == 8 && (time[5] != ':' || !Digits(time, 6, second))) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  when = std::tm();
  when.tm_year = (year < 80 ? 2000 + year : 1900 + year) - 1900;  // two-digit years from 1980 on
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  std::tm normal = when;
  time_t seconds = timegm(&normal);  // also finds the weekday
  if (normal.tm_mday != day) return false;  // 31/02 and the like
  gmtime_r(&seconds, &when);
  return true;
}

// The order's time as a calendar time: its header's date and time, else its
// text file's change time.
std::tm OrderTime(const Order& order, bool& fromHeader) {
  std::tm when;
  fromHeader = ReadTime(order.Date, order.Time, when);
  if (!fromHeader) {
    time_t seconds = order.TextModified;
    // A change time outside the years 0 to 9999 (some file systems keep any)
    // reads as 1970's start.
    if (!gmtime_r(&seconds, &when) || when.tm_year < -1900 || when.tm_year > 9999 - 1900) {
      seconds = 0;
      gmtime_r(&seconds, &when);
    }
  }
  return when;
}

// The time in a mail header's order (day, month, year, time) or in an mbox
// separator's (month, day, time, year).
std::string Format(const char* format, const std::tm& when, bool mailOrder) {
  char text[64];
  if (mailOrder)
    std::snprintf(text, sizeof text, format, Days[when.tm_wday], when.tm_mday, Months[when.tm_mon],
                  when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
  else
    std::snprintf(text, sizeof text, format, Days[when.tm_wday], Months[when.tm_mon], when.tm_mday, when.tm_hour,
                  when.tm_min, when.tm_sec, when.tm_year + 1900);
  return text;
}

bool PlainAscii(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A display name: a quoted string when ASCII, else encoded words.
std::string DisplayName(std::string_view utf8) {
  if (!PlainAscii(utf8)) return HeaderValue(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Base64(std::string_view bytes) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
    out += Alphabet[chunk >> 18 & 63];
    out += Alphabet[chunk >> 12 & 63];
    out += i + 1 < bytes.size() ? Alphabet[chunk >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? Alphabet[chunk & 63] : '=';
  }
  return out;
}

// Whether a line would read as an mbox separator once its ">"s are gone.
bool NeedsQuoting(std::string_view line) {
  size_t i = line.find_first_not_of('>');
  return i != std::string_view::npos && line.substr(i).substr(0, 5) == "From ";
}

}  // namespace

std::string HeaderValue(std::string_view utf8) {
  if (PlainAscii(utf8)) return std::string(utf8);
  // Encoded words of at most 45 bytes each (75 characters in all), cut only
  // between UTF-8 characters.
  std::string out;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = start + 45 < utf8.size() ? start + 45 : utf8.size();
    while (end > start + 1 && end < utf8.size() && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += " ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

bool MailDate(const std::string& date, const std::string& time, std::string& mailDate) {
  std::tm when;
  if (!ReadTime(date, time, when)) return false;
  mailDate = Format(MailFormat, when, true) + " -0000";  // a time without a zone of its own
  return true;
}

std::string MboxMessage(const Order& order) {
  auto text = [](std::string_view cp437) { return host::Cp437ToUtf8(StripCodes(cp437)); };
  bool fromHeader;
  std::tm when = OrderTime(order, fromHeader);
  std::string date;
  if (!MailDate(order.Date, order.Time, date)) date = Format(MailFormat, when, true) + " +0000";  // the file's time, in UTC
  std::string out = std::string("From ") + CallerAddress + " " + Format("%s %s %2d %02d:%02d:%02d %04d", when, false) + "\n";
  out += "From: " + DisplayName(text(order.From)) + " <" + CallerAddress + ">\n";
  out += "To: " + DisplayName(text(order.To)) + " <" + ArtistAddress + ">\n";
  out += "Subject: " + HeaderValue(text(order.Subject)) + "\n";
  out += "Date: " + date + "\n";
  out += "X-Quorla-Order: " + std::to_string(order.Number) + "\n";
  out += "MIME-Version: 1.0\n";
  out += "Content-Type: text/plain; charset=utf-8\n";
  out += "Content-Transfer-Encoding: 8bit\n\n";
  for (const std::string& line : order.Lines) {
    std::string body = text(line);
    out += (NeedsQuoting(body) ? ">" : "") + body + "\n";
  }
  return out + "\n";
}

}  // namespace orders
