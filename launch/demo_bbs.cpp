// The demo tree: the node's records as the launcher builds them, with a demo
// caller's figures, in the BBS's own places.
#include "launch/demo_bbs.h"

#include <sys/stat.h>

launch::NodeCaller DemoCaller() {
  launch::NodeCaller caller;
  caller.UserName = "Demo Caller";
  caller.UserDetail = "Somewhere, Earth";
  caller.SecurityLevel = 50;
  caller.ConferenceAccess = "abc";
  caller.UploadCount = 3;
  caller.DownloadCount = 12;
  caller.UploadAmount = 1500;
  caller.DownloadAmount = 20480;
  caller.DateText = "12/22/26";
  caller.TimeText = "20:15";
  return caller;
}

launch::NodeRecords DemoBbsRecords(const launch::NodeCaller& caller, const launch::NodePaths& paths) {
  launch::NodeRecords records;
  // Default settings are passed, so the records do not depend on a sysop's settings file.
  launch::BuildNodeRecords(caller, launch::SysopSettings{}, paths, records);
  return records;
}

bool WriteDemoBbs(const std::string& dir, const launch::NodeCaller& caller, std::string& error) {
  // The message area goes into the records with a DOS backslash, while WriteDemoBbsRecords makes
  // the same directory with a slash.
  return WriteDemoBbsRecords(dir, caller.Node, DemoBbsRecords(caller, {dir, dir, dir + "\\MSGS"}), error);
}

// A failed mkdir is passed over, since MSGS may be there from an earlier run; the answer depends
// on writing the records alone.
bool WriteDemoBbsRecords(const std::string& dir, int node, const launch::NodeRecords& records, std::string& error) {
  ::mkdir((dir + "/MSGS").c_str(), 0755);
  return launch::WriteNodeRecords(dir, node, records, error);
}
