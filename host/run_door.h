// The door on this host: settings from the environment, the sysop's local
// screen and keys, the caller's lines, and the run of the program body on the
// emulated PC.
#pragma once

namespace host {

// Reads the settings, boots the machine with the host's devices bound to it,
// runs the body, restores the terminal and answers the exit code. Malformed
// settings are reported on standard error and answer 2 before the machine
// boots; SIGTERM and SIGINT end the door at its next service point with
// 128 + the signal, the terminal restored and the socket file removed.
// `startupCheck`, when given, runs once the machine has booted (its DOS
// paths and environment in place), before the lines open; it may settle
// the lines' settings from the node's records.
struct Settings;
int RunDoor(int argc, char** argv, char** envp, void (*body)(), void (*startupCheck)(Settings&) = nullptr);

}  // namespace host
