// The table of what callers' terminals send for the PC's keys
// (pc/testing/client_keys.txt), for every layer's key tests and the
// end-to-end ones alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::testing {

struct ClientKey {
  std::string Terminal;
  std::string Key;    // Up, Delete, F1, Backspace, ... or "none"
  std::string Bytes;  // as the terminal sends them
  // What the key does in a line of text: Backspace and Delete take one
  // character back; every other key leaves nothing of itself.
  bool Erases() const { return Key == "Backspace" || Key == "Delete"; }
  // A sequence's extended key (its scan code; 0 for "none" and for a key
  // sent as one byte).
  uint8_t ScanCode() const;
  std::string Name() const { return Terminal + " " + Key; }
};

const std::vector<ClientKey>& ClientKeys();

}  // namespace pc::testing
