// Orders as the door files them, for the reader's tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "app/message_writer.h"

namespace orders {

// One HEADERS.DAT record.
inline std::string HeaderRecord(const std::string& to, const std::string& from, const std::string& dateTime,
                                int32_t number) {
  MessageHeader header;
  std::memset(&header, 0, sizeof header);
  header.ToName.Assign(to);
  header.FromName.Assign(from);
  header.Subject.Assign("ASCII Request");
  header.DateTime.Assign(dateTime);
  header.StatusText.Assign("No");
  header.MsgNumber = number;
  header.Flag1 = '*';
  header.Flag2 = header.Flag3 = ' ';
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

// The twelve-line text the door writes for Demo Caller's order.
inline std::string MessageText(std::initializer_list<std::string> description) {
  std::string text = "@X03Tessarin @X07by @X09Halvek@X01/@X09ZUNT!@X07\r\n\r\n"
                     "Demo Caller Have an @X03ASCII Request@X07 for you!\r\n" +
                     std::string(59, '-') + "\r\n\r\n";
  size_t n = 0;
  for (const std::string& line : description) text += line + "\r\n", ++n;
  for (; n < 5; ++n) text += "\r\n";
  return text + "\r\n\r\n";
}

}  // namespace orders
