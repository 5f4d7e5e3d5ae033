// Fuzzes quorla-orders' reading of one order: the input cut into a header
// record (torn when short; eight bytes past its 150 give the text file's
// change time) and a text, then the order printed every way the reader
// prints it.
#include <algorithm>
#include <cstring>

#include "fuzz/fuzz_door.h"
#include "host/cp437.h"
#include "tools/orders/area.h"
#include "tools/orders/format.h"

using namespace orders;

namespace {

constexpr size_t RecordBytes = 150;

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t code;
    const size_t length = host::DecodeUtf8(text, code);
    if (length == 0 || code == U'\uFFFD') return false;
    text.remove_prefix(length);
  }
  return true;
}

// Text for a reader's terminal: UTF-8 whose only control bytes are line ends
// and, with `colour`, whole colour sequences.
bool SafeForTerminal(std::string_view text, bool colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c >= 0x20) continue;
    if (!colour || c != 0x1b || i + 1 >= text.size() || text[i + 1] != '[') return false;
    const size_t end = text.find_first_not_of("0123456789;", i + 2);
    if (end == std::string_view::npos || text[end] != 'm') return false;
    i = end;
  }
  return IsUtf8(text);
}

size_t LineEnds(std::string_view text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// An mbox message starts with its separator line, whose time starts with a
// weekday and a month; its header lines are printable ASCII, and no line of
// its body reads as the next message's separator.
bool MboxHolds(std::string_view message, size_t bodyLines) {
  constexpr std::string_view separator = "From caller@quorla.invalid ";
  constexpr std::string_view days = "Sun Mon Tue Wed Thu Fri Sat", months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (!message.starts_with(separator) || !message.ends_with("\n\n") || !IsUtf8(message)) return false;
  const std::string_view day = message.substr(separator.size(), 3), month = message.substr(separator.size() + 4, 3);
  const size_t dayAt = days.find(day), monthAt = months.find(month);
  if (dayAt == std::string_view::npos || dayAt % 4 != 0 || monthAt == std::string_view::npos || monthAt % 3 != 0)
    return false;
  const size_t blank = message.find("\n\n");
  for (const char c : message.substr(0, blank))
    if (c != '\n' && (c < 0x20 || c > 0x7e)) return false;
  std::string_view body = message.substr(blank + 2);
  if (LineEnds(body) != bodyLines + 1) return false;
  for (size_t at = 0; at < body.size(); at = body.find('\n', at) + 1)
    if (body.substr(at).starts_with("From ")) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [record, text] = fuzz::SplitInput(fuzz::Text(data, size));
  Order order;
  const bool whole = ParseHeaderRecord(record, order);
  fuzz::Require(whole == (record.size() >= RecordBytes));
  if (record.size() >= RecordBytes + sizeof order.TextModified)
    std::memcpy(&order.TextModified, record.data() + RecordBytes, sizeof order.TextModified);
  order.HasText = true;
  order.Lines = SplitTextLines(text);
  for (const std::string& line : order.Lines) fuzz::Require(line.find_first_of("\r\n\x1a") == std::string::npos);

  const std::string row = ListRow(order);
  fuzz::Require(LineEnds(row) == 1 && row.ends_with('\n') && SafeForTerminal(row, false));
  for (const bool colour : {false, true}) {
    const std::string shown = ShownOrder(order, colour);
    fuzz::Require(LineEnds(shown) == 7 + order.Lines.size() && SafeForTerminal(shown, colour));
  }
  for (const bool withFile : {false, true}) {
    const std::string json = JsonLine(order, withFile);
    fuzz::Require(LineEnds(json) == 1 && json.ends_with("]}\n") && SafeForTerminal(json, false));
  }
  fuzz::Require(MboxHolds(MboxMessage(order), order.Lines.size()));
  fuzz::Require(OrderWarnings(order).empty());
  return 0;
}
