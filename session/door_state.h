// The door session's global state, set by start-up.
#pragma once
#include <cstdint>
#include <string>

#include "serial/port.h"

extern uint8_t NodeNumber;
extern std::string SystemPath;     // SYSTEM with a trailing "\" (at most 80)
extern PortRef DoorPort;           // empty for a local login
extern std::string GraphicsMode;   // "ANS" or "ASC"
extern uint8_t ScreenBottom;

// The door information file's name: DoorFilePath + "\SXDOOR." + node.
std::string DoorFileName();
