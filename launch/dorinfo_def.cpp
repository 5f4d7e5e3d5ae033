// DORINFOn.DEF: BBS, sysop, port, speed, caller's first and last name,
// location, terminal, security, minutes left. It has no node number: the
// node is the n of the file name (1 for DORINFO1.DEF).
#include <cctype>

#include "launch/drop_file_lines.h"

namespace launch {

bool ReadDorInfo(DropLines& lines, int nodeFromName, DropFile& file) {
  if (!ReadPortLine(lines, 4, "COM0 to COM8", file)) return false;
  // "38400 BAUD,N,8,1": the speed is the leading number.
  const std::string_view speed = lines.Text(5);
  long baud = 0;
  for (size_t i = 0; i < speed.size() && std::isdigit(static_cast<unsigned char>(speed[i])) && baud < (1 << 26); ++i)
    baud = baud * 10 + (speed[i] - '0');
  file.BaudRate = static_cast<int32_t>(baud);
  std::string name(lines.Text(7));
  if (!lines.Text(8).empty()) name += (name.empty() ? "" : " ") + std::string(lines.Text(8));
  file.RealName = Cp437Text(name);
  file.Alias = file.RealName;
  file.Location = Cp437Text(lines.Text(9));
  file.Ansi = lines.Number(10, "terminal", 1) != 0;
  file.SecurityLevel = static_cast<int>(Clamp(lines.Number(11, "security level", 0), 0, 255));
  file.SecondsLeft = static_cast<int32_t>(Clamp(lines.Number(12, "minutes left", 60), 0, MaxMinutesLeft) * 60);
  file.Node = nodeFromName;
  return !file.RealName.empty();
}

}  // namespace launch
