// DOOR.SYS lines 18 and 19 (seconds and minutes left) written back after
// the door ends, for BBS programs that read them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace launch {

// The DOOR.SYS text with lines 18 and 19 replaced by the time left; every
// other byte, the line ends included, stays as it was. False when the text
// has fewer than 19 lines.
bool DoorSysWithTimeLeft(std::string_view text, int32_t secondsLeft, std::string& out);

}  // namespace launch
