// DOOR32.SYS text and its file for a door server's caller.
#include "tools/serve/dropfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serve {

std::string Door32Text(const CallerDrop& drop) {
  // A door finds each value by its position, so the order is the format: a line added, dropped or
  // moved shifts all that follow.
  const std::string lines[] = {
      std::to_string(drop.LineType),
      std::to_string(drop.Fd),
      "38400",
      "Quorla door server",
      "1",  // record number: the server keeps no user file
      drop.Name,
      drop.Name,
      "10",  // security level: every caller alike
      std::to_string(drop.MinutesLeft),
      "1",  // ANSI
      std::to_string(drop.Node),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Node 3 under "/run/q" gives "/run/q/serve3/door32.sys".
std::string DropFilePath(const std::string& nodeDir, int node) {
  return nodeDir + "/serve" + std::to_string(node) + "/door32.sys";
}

bool WriteDropFile(const std::string& path, const CallerDrop& drop, std::string& reason) {
  // Cuts at the last slash, which the path must have: without one, the whole path would be taken
  // as the directory.
  const std::string dir = path.substr(0, path.rfind('/'));
  // Makes the last level only, so the node directory must exist already; EEXIST is the normal case
  // once a node has had a caller.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = "cannot make " + dir + ": " + std::strerror(errno);
    return false;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = Door32Text(drop);
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close comes first in the test so that the descriptor is released after a short write too.
  if (close(fd) != 0 || !whole) {
    reason = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace serve
