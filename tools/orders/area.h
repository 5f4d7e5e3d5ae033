// Reading a message area (HEADERS.DAT and its NNNNNNNN.msg texts) while doors
// file into it, and a directory of kept unfiled orders. Nothing is ever
// written or created: every file is opened read-only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/orders/order.h"

namespace orders {

struct AreaReading {
  std::vector<Order> Orders;          // in reading order (see ForEachOrder)
  int32_t WholeRecords = 0;           // HEADERS.DAT's whole records
  std::string Error;                  // set when the area cannot be read
  std::vector<std::string> Warnings;  // of texts left out (a link, say)
};

struct AreaQuery {
  // Orders of the records from this one (counting from 0) on.
  int32_t FromRecord = 0;
  // With the records, the texts no header names; those numbered past the
  // last record only when `LaterTexts` is set (otherwise their headers may
  // still be on their way).
  bool Texts = true;
  bool LaterTexts = true;
  // With a torn last record (a piece of less than 150 bytes).
  bool TornRecord = true;
};

// What a reader says about an order it shows: each of the order's warnings
// and a missing header or text, one line each.
std::vector<std::string> OrderWarnings(const Order& order);

// Reads the area under a shared lock on HEADERS.DAT, so a door filing now is
// waited for and every header read has its text written. An area without
// HEADERS.DAT has no orders; false (with `Error`) when the directory or
// HEADERS.DAT cannot be read. Each order goes to `each` as it is read: the
// records in file order (a door files in number order), each text no header
// names before the first record of a greater number (without `Texts`, the
// records alone), so what is held at once is
// one chunk of records and the area's listing, whatever HEADERS.DAT's size;
// a text left out for good (a link, not a file of the area) goes to `warn`.
// `out` gets the record count and the error, not the orders.
bool ForEachOrder(const std::string& dir, const AreaQuery& query, const std::function<void(const Order&)>& each,
                  const std::function<void(const std::string&)>& warn, AreaReading& out);
// The same, every order and warning collected in `out`.
bool ReadArea(const std::string& dir, const AreaQuery& query, AreaReading& out);

// Reads the kept orders of a directory: unfiled-*.hdr (one header record)
// and .msg (its text) pairs, in name order, numbered from 1 in that order.
bool ReadUnfiled(const std::string& dir, AreaReading& out);

// How many orders read from new records can be printed now: all up to the
// last one whose text is there. A door files in number order, so an earlier
// one still without its text then has none coming.
size_t ReadyOrders(const std::vector<Order>& orders);

// The longest text read of one order; the rest is left out with a warning.
constexpr size_t TextLimit = 64 * 1024;

}  // namespace orders
