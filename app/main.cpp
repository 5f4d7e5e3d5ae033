// The door's executable: the launcher prepares the node, the host runs the door.
#include <unistd.h>

#include "app/door_main.h"
#include "host/run_door.h"
#include "launch/launch.h"
#include "launch/startup_checks.h"

int main(int argc, char** argv) {
  launch::DoorLaunch door;
  int code;
  if (!launch::PrepareDoor(argc, argv, environ, door, code)) return code;
  code = host::RunDoor(static_cast<int>(door.Argv.size()) - 1, door.Argv.data(), door.Envp.data(), DoorMain,
                                 launch::CheckStartup);
  launch::FinishDoor(door);
  return code;
}
