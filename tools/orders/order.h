// One order as the reader sees it: its header's fields and its text's lines,
// still in CP437 with their colour codes, and what of it was found.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orders {

struct Order {
  int32_t Number = 0;
  bool HasHeader = false;
  bool HasText = false;
  std::string To, From, Subject, Date, Time;  // CP437
  std::vector<std::string> Lines;             // CP437, colour codes kept
  std::string File;  // its text file's name; for a kept unfiled order, the pair's name without ending
  std::vector<std::string> Warnings;          // what is wrong with it, one line each
  int64_t TextModified = 0;                   // the text file's change time, seconds since 1970
};

// Fills the order's fields from one HEADERS.DAT record: `bytes` holds the
// record, or less of it when the record is torn. A field cut off by the end
// reads as empty; answers false when some field was cut off. A length byte
// larger than its field counts as the field's size.
bool ParseHeaderRecord(std::string_view bytes, Order& order);

// The text's lines: CR LF, a lone CR or a lone LF ends a line, a Ctrl-Z ends
// the text, and a last line without an ending still counts.
std::vector<std::string> SplitTextLines(std::string_view text);

// The description's first line (the text's sixth line), "" when missing.
std::string_view FirstDescriptionLine(const Order& order);

}  // namespace orders
