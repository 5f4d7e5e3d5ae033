// DOOR.SYS, in its 31-line and 52-line forms. Line 14, the caller's password,
// is never looked at.
#include "launch/drop_file_lines.h"

namespace launch {

bool ReadDoorSys(DropLines& lines, DropFile& file) {
  if (!ReadPortLine(lines, 1, "COM0: to COM8:", file)) return false;
  file.BaudRate = static_cast<int32_t>(Clamp(lines.Number(2, "caller's speed", 0), 0, 1 << 30));
  file.Node = static_cast<int>(Clamp(lines.Number(4, "node number", 1), 0, 1 << 20));
  file.RealName = Cp437Text(lines.Text(10));
  file.Location = Cp437Text(lines.Text(11));
  file.SecurityLevel = static_cast<int>(Clamp(lines.Number(15, "security level", 0), 0, 255));
  // Clamped before it becomes seconds, so that no count of minutes overflows.
  const long minutes = Clamp(lines.Number(19, "minutes left", 60), 0, MaxMinutesLeft);
  const long seconds = lines.Number(18, "seconds left", minutes * 60);
  file.SecondsLeft = static_cast<int32_t>(Clamp(seconds, 0, MaxMinutesLeft * 60));
  const std::string_view graphics = lines.Text(20);
  file.Ansi = graphics != "NG" && graphics != "7E" && graphics != "ng" && graphics != "7e";
  file.Alias = Cp437Text(lines.Text(36));
  return !file.RealName.empty() || !file.Alias.empty();
}

}  // namespace launch
