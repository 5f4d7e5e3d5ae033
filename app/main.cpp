#include <unistd.h>

#include "app/door_main.h"
#include "host/host.h"

int main(int argc, char** argv) { return host::RunDoor(argc, argv, environ, DoorMain); }
