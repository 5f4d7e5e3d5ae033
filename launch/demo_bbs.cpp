// The demo tree: the node's records as the launcher builds them, with a demo
// caller's figures, in the BBS's own places.
#include "launch/demo_bbs.h"

#include <sys/stat.h>

#include "launch/node_records.h"

bool WriteDemoBbs(const std::string& dir, const NodeCaller& caller, std::string& error) {
  return WriteDemoBbsRecords(dir, caller.Node, DemoBbsRecords(caller, {dir, dir, dir + "\\MSGS"}), error);
}

bool WriteDemoBbsRecords(const std::string& dir, int node, const NodeRecords& records, std::string& error) {
  ::mkdir((dir + "/MSGS").c_str(), 0755);
  return launch::WriteNodeRecords(dir, node, records, error);
}
