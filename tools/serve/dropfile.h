// The DOOR32.SYS the door server writes for each caller it starts a door for.
#pragma once
#include <string>

namespace serve {

struct CallerDrop {
  int LineType = 2;       // 2: a telnet socket; 1: a plain byte stream (rlogin)
  int Fd = -1;            // the connection, as the door inherits it
  std::string Name;       // real name and alias alike
  int MinutesLeft = 60;
  int Node = 1;
};

// The 11 lines, CR LF each.
std::string Door32Text(const CallerDrop& drop);

// The drop file of node `node`: its own directory under the node directory,
// so that each node's door reads only its own.
std::string DropFilePath(const std::string& nodeDir, int node);

// Writes the drop file (and its directory); false with the reason on failure.
bool WriteDropFile(const std::string& path, const CallerDrop& drop, std::string& reason);

}  // namespace serve
