// Door start-up: command line, SYSTEM, drop files, capture, the caller's
// port, graphics mode, text window and status line.
#pragma once
#include <cstdint>
#include <string>

// The door's start-up up to and including the session: the local video, the
// port table, the UART driver and the tick timer, then DoorInit.
void StartSession();
// What start-up takes from the command line and the environment: the node
// argument as a number (0 when there is none), and SYSTEM cut to 80
// characters with a trailing "\".
int32_t NodeArgument();
std::string SystemFromEnvironment();
// Starts the session's clock, then runs DoorStartup.
void DoorInit();
void DoorStartup();
void OpenCallerPort();
// Clears the screen, writes the banner, a hyphen line and the message, logs
// the reason, and ends the program with exit code 0.
[[noreturn]] void FatalExit(const std::string& message, const std::string& reason);
