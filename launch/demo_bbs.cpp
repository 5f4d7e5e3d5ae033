// The demo tree: the node's records as the launcher builds them, with a demo
// caller's figures, in the BBS's own places.
#include "launch/demo_bbs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "launch/node_records.h"

bool WriteDemoBbs(const std::string& dir, const NodeCaller& caller, std::string& error) {
  return WriteDemoBbsRecords(dir, caller.Node, DemoBbsRecords(caller, {dir, dir, dir + "\\MSGS"}), error);
}

bool WriteDemoBbsRecords(const std::string& dir, int node, const NodeRecords& records, std::string& error) {
  ::mkdir((dir + "/MSGS").c_str(), 0755);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return error = "cannot write " + dir + ": " + std::strerror(errno), false;
  const bool written = launch::WriteNodeRecords(fd, dir, node, records, error);
  close(fd);
  return written;
}
