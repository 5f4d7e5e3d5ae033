// A sysop-socket request line parsed into what it asks for: keys to type
// (every one or none), the screen, or the reason it is refused.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct SysopRequest {
  enum class Kind : uint8_t { Keys, Screen, Refused };
  Kind What = Kind::Refused;
  std::vector<uint16_t> Keystrokes;  // Keys: in order
  std::string Reason;                // Refused: why
};

// One request without its line end: "key NAME...", "text STRING" or "screen".
SysopRequest ParseSysopRequest(std::string_view line);

}  // namespace host
