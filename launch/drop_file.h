// Today's BBS drop files (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF): what they say
// about the caller and the caller's line, read from a file's name and bytes
// alone so any input can be fed to the readers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace launch {

enum class DropFileKind : uint8_t { Door32Sys, DoorSys, DorInfo };

// Which line the drop file gives the caller: none (a local login), an
// inherited descriptor used as a serial line, an inherited socket, or a COM
// port the BBS names without handing anything over.
enum class CallerLine : uint8_t { Local, Descriptor, Socket, ComPort };

struct DropFile {
  DropFileKind Kind = DropFileKind::Door32Sys;
  CallerLine Line = CallerLine::Local;
  int Descriptor = -1;     // DOOR32.SYS line 2, for Descriptor and Socket lines
  int ComPort = 0;         // DOOR.SYS and DORINFO: 1..8 for a COM port line
  int32_t BaudRate = 38400;
  std::string RealName;    // code page 437, as the door's records hold text
  std::string Alias;       // the real name when the file has no alias
  std::string Location;
  int SecurityLevel = 0;   // 0..255
  int32_t SecondsLeft = 3600;
  bool Ansi = true;
  int Node = 1;            // 1..255
};

// The longest drop file read; anything longer is not one.
constexpr size_t MaxDropFileBytes = 64 * 1024;

// Reads a drop file. The kind comes from the file name's last component (any
// case), else from the content. Answers false with a one-line reason naming
// the line when the bytes are not a usable drop file. The DOOR.SYS password
// line is never read.
bool ReadDropFile(std::string_view name, std::string_view bytes, DropFile& file, std::string& error);

// The DOOR32.SYS that ReadDropFile reads back as `file` (line, descriptor,
// speed, names, security, whole minutes left, ANSI, node), lines ending in
// CR LF, the names in UTF-8; `bbsName` is line 4 and the record number 1.
std::string Door32SysText(const DropFile& file, std::string_view bbsName);

}  // namespace launch
