/*
 * Defines the session's globals; the door file's name needs NodeConfig read first.
 */
#include "session/door_state.h"

#include "session/drop_files.h"

uint8_t NodeNumber;
std::string SystemPath;
PortRef DoorPort;
std::string GraphicsMode;
uint8_t ScreenBottom;

std::string DoorFileName() { return DoorInfoPath(NodeConfig.DoorFilePath.Text(), NodeNumber); }
