// An order as one line of JSON.
#include <cstdio>

#include "host/cp437.h"
#include "tools/orders/format.h"
#include "tools/orders/text.h"

namespace orders {

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string JsonLine(const Order& order, bool withFile) {
  auto text = [](std::string_view cp437) { return JsonString(host::Cp437ToUtf8(StripCodes(cp437))); };
  std::string out = "{\"number\":" + std::to_string(order.Number);
  out += ",\"to\":" + text(order.To) + ",\"from\":" + text(order.From) + ",\"subject\":" + text(order.Subject);
  out += ",\"date\":" + text(order.Date) + ",\"time\":" + text(order.Time);
  if (withFile) out += ",\"file\":" + JsonString(host::Cp437ToUtf8(order.File));
  out += ",\"lines\":[";
  for (size_t i = 0; i < order.Lines.size(); ++i) out += (i ? "," : "") + text(order.Lines[i]);
  return out + "]}\n";
}

}  // namespace orders
