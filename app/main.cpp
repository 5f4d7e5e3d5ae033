// The door's executable: the launcher prepares the node, the host runs the
// door. Under quorla-serve it may also be the waiting door, which forks this
// same run for each caller.
#include <unistd.h>

#include "app/door_main.h"
#include "host/door_forks.h"
#include "host/run_door.h"
#include "launch/launch.h"
#include "launch/startup_checks.h"

namespace {

int RunOneDoor(int argc, char** argv, char** envp) {
  launch::DoorLaunch door;
  int code;
  if (!launch::PrepareDoor(argc, argv, envp, door, code)) return code;
  code = host::RunDoor(static_cast<int>(door.Argv.size()) - 1, door.Argv.data(), door.Envp.data(), DoorMain,
                       launch::CheckStartup);
  launch::FinishDoor(door);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int socket = host::DoorForksDescriptor(argc, argv); socket >= 0)
    return host::ServeDoorForks(socket, argv, RunOneDoor);
  return RunOneDoor(argc, argv, environ);
}
