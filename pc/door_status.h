// What the door is doing now, set by the door's layers as it goes and read
// by the host for the sysop's list of nodes.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

enum class DoorActivity : uint8_t { Starting, Menu, Order, Chat };

struct DoorStatus {
  DoorActivity Activity = DoorActivity::Starting;
  std::string Caller;         // the caller's name in UTF-8; empty until known
  int32_t SecondsLeft = -1;   // the caller's time left at AtTicks; -1: not yet known
  uint32_t AtTicks = 0;       // the BIOS tick count SecondsLeft was read at
};

extern DoorStatus TheDoorStatus;

// The activity's name: "starting", "menu", "order", "chat".
const char* ActivityName(DoorActivity activity);

}  // namespace pc
