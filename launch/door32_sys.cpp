// DOOR32.SYS: line type, handle, speed, BBS, record, real name, alias,
// security, minutes left, terminal, node.
#include "launch/drop_file_lines.h"

namespace launch {

bool ReadDoor32Sys(DropLines& lines, DropFile& file) {
  const long type = lines.Number(1, "line type", 0);
  if (type < 0 || type > 2) {
    lines.Error = "DOOR32.SYS line 1 (line type): " + std::to_string(type) + " is not 0, 1 or 2";
    return false;
  }
  file.Line = type == 0 ? CallerLine::Local : type == 1 ? CallerLine::Descriptor : CallerLine::Socket;
  file.Descriptor = static_cast<int>(Clamp(lines.Number(2, "handle", -1), -1, 1 << 30));
  file.BaudRate = static_cast<int32_t>(Clamp(lines.Number(3, "speed", 0), 0, 1 << 30));
  file.RealName = Cp437Text(lines.Text(6));
  file.Alias = Cp437Text(lines.Text(7));
  file.SecurityLevel = static_cast<int>(Clamp(lines.Number(8, "security level", 0), 0, 255));
  file.SecondsLeft = static_cast<int32_t>(Clamp(lines.Number(9, "minutes left", 60), 0, MaxMinutesLeft) * 60);
  file.Ansi = lines.Number(10, "terminal", 1) != 0;
  file.Node = static_cast<int>(Clamp(lines.Number(11, "node number", 1), 0, 1 << 20));
  return !file.RealName.empty() || !file.Alias.empty();
}

}  // namespace launch
