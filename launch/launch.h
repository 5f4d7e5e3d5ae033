// The door's start from the command line: the node-file form passes through
// as it is; the drop-file form reads the drop file and the settings file,
// makes the node's own records in the private node directory and hands the
// door a command line and environment that point at them.
#pragma once
#include <string>
#include <vector>

namespace launch {

struct DoorLaunch {
  std::vector<std::string> Arguments;    // argv for host::RunDoor, argv[0] first
  std::vector<std::string> Environment;
  std::vector<char*> Argv, Envp;         // pointers into the two above, null-ended
  std::string DoorSysPath;               // absolute; set when DOOR.SYS gets its time back
  std::string NodeDoorFile;              // the node's SXDOOR.<n>
  std::string DoorFileAsWritten;
};

// True when the door is to run with launch's Argv and Envp. False when the
// program ends instead, with `exitCode`: 0 after --help or --version, the
// check's after --check, 2 for a bad command line, settings file or drop
// file, a node that is in use or whose directory is not the door's own, or a
// caller's line that cannot be had (each reported in one log line on
// standard error).
bool PrepareDoor(int argc, char** argv, char** envp, DoorLaunch& launch, int& exitCode);

// After the door's run: writes DOOR.SYS lines 18 and 19 back when the
// settings ask for it and the door wrote its door file back.
void FinishDoor(const DoorLaunch& launch);

}  // namespace launch
