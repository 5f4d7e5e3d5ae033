// Fuzzes the DOOR32.SYS the door server hands each door: the input gives the
// fields (line, descriptor, minutes, node, ANSI, then the name), the writer
// writes them, and the door's reader must read back what was written.
#include "fuzz/fuzz_door.h"
#include "launch/drop_file.h"
#include "launch/drop_file_lines.h"
#include "tools/serve/name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  launch::DropFile written;
  written.Line = data[0] % 3 == 0 ? launch::CallerLine::Local
                 : data[0] % 3 == 1 ? launch::CallerLine::Descriptor : launch::CallerLine::Socket;
  written.Descriptor = (data[1] | data[2] << 8) - 1;
  written.SecondsLeft = (data[3] | data[4] << 8) % (launch::MaxMinutesLeft + 1) * 60;
  written.Node = 1 + data[5] % 255;  // the server's nodes
  written.Ansi = data[6] & 1;
  written.SecurityLevel = data[7];
  std::string name;
  // The name as the server's prompt keeps it: printable code page 437, within the rule.
  if (serve::CheckName(fuzz::Text(data + 8, size - 8), name) != serve::NameVerdict::Good) return 0;
  written.RealName = written.Alias = name;
  const std::string text = launch::Door32SysText(written, "Quorla door server");
  launch::DropFile read;
  std::string error;
  fuzz::Require(launch::ReadDropFile("door32.sys", text, read, error));
  fuzz::Require(read.Line == written.Line && read.Descriptor == written.Descriptor &&
                read.SecondsLeft == written.SecondsLeft && read.Node == written.Node && read.Ansi == written.Ansi &&
                read.SecurityLevel == written.SecurityLevel && read.RealName == name && read.Alias == name);
  return 0;
}
