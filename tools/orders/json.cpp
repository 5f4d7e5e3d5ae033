// An order as one line of JSON.
#include "host/cp437.h"
#include "host/json_string.h"
#include "tools/orders/format.h"
#include "tools/orders/text.h"

namespace orders {

std::string JsonLine(const Order& order, bool withFile) {
  // Codes are taken out while the text is still CP437, and JSON escaping comes last, so it covers
  // whatever the conversion yields.
  auto text = [](std::string_view cp437) { return host::JsonString(host::Cp437ToUtf8(StripCodes(cp437))); };
  std::string out = "{\"number\":" + std::to_string(order.Number);
  out += ",\"to\":" + text(order.To) + ",\"from\":" + text(order.From) + ",\"subject\":" + text(order.Subject);
  out += ",\"date\":" + text(order.Date) + ",\"time\":" + text(order.Time);
  // The file name keeps anything that looks like a colour code, since without it the name would
  // differ.
  if (withFile) out += ",\"file\":" + host::JsonString(host::Cp437ToUtf8(order.File));
  out += ",\"lines\":[";
  for (size_t i = 0; i < order.Lines.size(); ++i) out += (i ? "," : "") + text(order.Lines[i]);
  return out + "]}\n";
}

}  // namespace orders
