// DOS paths on the host file system. "\" and "/" both separate; a drive letter
// is mapped through QUORLA_DRIVE_<L>; the current drive is C:, whose root is
// "/" unless mapped; names match case-insensitively, component by component.
#pragma once
#include <string>
#include <string_view>

namespace pc {

// The host path for a DOS path. Existing components are found whatever their
// case; a missing last component keeps the case written (so a created file
// gets it). Answers 0, or 3 (path not found) / 15 (invalid drive).
int HostPath(std::string_view dosPath, std::string& hostPath);

// Drive roots are MachineConfig::DriveRoot (from QUORLA_DRIVE_<L>).

}  // namespace pc
