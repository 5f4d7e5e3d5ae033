// DOOR32.SYS: line type, handle, speed, BBS, record, real name, alias,
// security, minutes left, terminal, node.
#include "host/cp437.h"
#include "launch/drop_file_lines.h"

namespace launch {

bool ReadDoor32Sys(DropLines& lines, DropFile& file) {
  // A blank line gives the fallback 0, a local login. One that is no number also gives 0 but sets
  // lines.Error, on which ReadDropFile refuses the file after this returns.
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
  // A number such as 300 passes through here, so that ReadDropFile can name it when it refuses
  // nodes outside 1 to 255.
  file.Node = static_cast<int>(Clamp(lines.Number(11, "node number", 1), 0, 1 << 20));
  return !file.RealName.empty() || !file.Alias.empty();
}

std::string Door32SysText(const DropFile& file, std::string_view bbsName) {
  // A COM port has no type of its own here and is written as 0, like a local login.
  const int type = file.Line == CallerLine::Descriptor ? 1 : file.Line == CallerLine::Socket ? 2 : 0;
  const std::string lines[] = {
      std::to_string(type),
      std::to_string(file.Descriptor),
      std::to_string(file.BaudRate),
      std::string(bbsName),
      "1",  // record number: no user file behind it
      host::Cp437ToUtf8(file.RealName),
      host::Cp437ToUtf8(file.Alias),
      std::to_string(file.SecurityLevel),
      std::to_string(file.SecondsLeft / 60),
      file.Ansi ? "1" : "0",
      std::to_string(file.Node),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace launch
