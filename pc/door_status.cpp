// The door's status record.
#include "pc/door_status.h"

namespace pc {

DoorStatus TheDoorStatus;

const char* ActivityName(DoorActivity activity) {
  switch (activity) {
    case DoorActivity::Menu: return "menu";
    case DoorActivity::Order: return "order";
    case DoorActivity::Chat: return "chat";
    // Starting leaves the switch instead of returning, so the return below also answers for a
    // value that matches no enumerator.
    case DoorActivity::Starting: break;
  }
  return "starting";
}

}  // namespace pc
