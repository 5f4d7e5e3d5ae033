// Fuzzes quorla-orders' directory readers: the input written once as a
// message area in the scratch directory and read as one and as a directory
// of kept unfiled orders. Its first byte is the query (texts, later texts,
// torn record, the first record); the rest is cut into HEADERS.DAT and
// pieces split at byte 0x1E, each a file whose first byte picks its name: a
// text of one of 64 numbers (lower or upper case), or the header or the
// text of one of 8 unfiled pairs.
#include <algorithm>
#include <cstdio>

#include "fuzz/fuzz_door.h"
#include "tools/orders/area.h"

using namespace orders;

namespace {

constexpr size_t RecordBytes = 150;

std::string PieceName(uint8_t pick) {
  char name[32];
  const int which = pick / 4;
  switch (pick % 4) {
    case 0: std::snprintf(name, sizeof name, "%08d.msg", which); break;
    case 1: std::snprintf(name, sizeof name, "%08d.MSG", which); break;
    case 2: std::snprintf(name, sizeof name, "unfiled-%d.hdr", which % 8); break;
    default: std::snprintf(name, sizeof name, "unfiled-%d.msg", which % 8); break;
  }
  return name;
}

void WriteArea(std::string_view headers, std::string_view pieces) {
  fuzz::ClearScratch();
  fuzz::WriteScratchFile("HEADERS.DAT", headers);
  while (!pieces.empty()) {
    const size_t end = std::min(pieces.find('\x1e'), pieces.size());
    const std::string_view piece = pieces.substr(0, end);
    if (!piece.empty()) fuzz::WriteScratchFile(PieceName(static_cast<uint8_t>(piece[0])), piece.substr(1));
    pieces.remove_prefix(std::min(end + 1, pieces.size()));
  }
}

bool InNumberOrder(const std::vector<Order>& orders) {
  return std::is_sorted(orders.begin(), orders.end(), [](const Order& a, const Order& b) { return a.Number < b.Number; });
}

// The records come in file order, the texts without a header in number order
// between them: all in number order when the records are.
bool InReadingOrder(const std::vector<Order>& orders) {
  std::vector<Order> records, lone;
  for (const Order& order : orders) (order.HasHeader ? records : lone).push_back(order);
  return InNumberOrder(lone) && (!InNumberOrder(records) || InNumberOrder(orders));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  AreaQuery query;
  query.Texts = data[0] & 1;
  query.LaterTexts = data[0] & 2;
  query.TornRecord = data[0] & 4;
  query.FromRecord = data[0] >> 3;
  const auto [headers, pieces] = fuzz::SplitInput(fuzz::Text(data + 1, size - 1));
  WriteArea(headers, pieces);
  const std::string dir = fuzz::ScratchDir().string();

  AreaReading area;
  fuzz::Require(ReadArea(dir, query, area) && area.Error.empty());
  const size_t whole = headers.size() / RecordBytes;
  fuzz::Require(area.WholeRecords == static_cast<int32_t>(whole));
  // Every record from the first asked for, the torn one only when asked.
  const size_t records = whole + (query.TornRecord && headers.size() % RecordBytes ? 1 : 0);
  const size_t expected = records > static_cast<size_t>(query.FromRecord) ? records - query.FromRecord : 0;
  const size_t withHeader = static_cast<size_t>(
      std::count_if(area.Orders.begin(), area.Orders.end(), [](const Order& o) { return o.HasHeader; }));
  fuzz::Require(withHeader == expected);
  if (query.Texts) fuzz::Require(InReadingOrder(area.Orders));
  else fuzz::Require(area.Orders.size() == expected);
  for (const Order& order : area.Orders) {
    fuzz::Require(order.Number > 0 && (order.HasHeader || order.HasText));
    fuzz::Require(OrderWarnings(order).size() >= order.Warnings.size());
  }
  fuzz::Require(ReadyOrders(area.Orders) <= area.Orders.size());

  AreaReading unfiled;
  fuzz::Require(ReadUnfiled(dir, unfiled) && unfiled.Error.empty());
  for (size_t i = 0; i < unfiled.Orders.size(); ++i) {
    const Order& order = unfiled.Orders[i];
    fuzz::Require(order.Number == static_cast<int32_t>(i + 1) && order.File.starts_with("unfiled-"));
    fuzz::Require(order.HasHeader || order.HasText || !order.Warnings.empty());
  }
  return 0;
}
