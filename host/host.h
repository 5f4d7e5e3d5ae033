// The door on this host: settings from the environment, the sysop's local
// screen and keys, the caller's lines, and the run of the program body on the
// emulated PC.
#pragma once

namespace host {

// Reads the settings, boots the machine with the host's devices bound to it,
// runs the body, restores the terminal and answers the exit code.
int RunDoor(int argc, char** argv, char** envp, void (*body)());

}  // namespace host
