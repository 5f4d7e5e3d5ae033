// The demo tree: the node's records as the launcher builds them, with a demo
// caller's figures, in the BBS's own places.
#include "launch/demo_bbs.h"

#include <sys/stat.h>

#include "launch/node_records.h"

launch::NodeRecords DemoBbsRecords(const DemoBbsOptions& options, const launch::NodePaths& paths) {
  launch::NodeCaller caller;
  caller.Node = options.Node;
  caller.UserName = options.UserName;
  caller.UserDetail = options.UserDetail;
  caller.SecurityLevel = 50;
  caller.TimeLimit = options.TimeLimit;
  caller.LocalLogin = options.LocalLogin;
  caller.Ansi = options.Ansi;
  caller.BaudRate = options.BaudRate;
  caller.ComPort = options.ComPort;
  caller.StatusLine = options.StatusLine;
  caller.Capture = options.Capture;
  caller.ConferenceAccess = "abc";
  caller.UploadCount = 3;
  caller.DownloadCount = 12;
  caller.UploadAmount = 1500;
  caller.DownloadAmount = 20480;
  caller.DateText = "12/22/26";
  caller.TimeText = "20:15";
  launch::NodeRecords records;
  launch::BuildNodeRecords(caller, launch::SysopSettings{}, paths, records);
  return records;
}

bool WriteDemoBbs(const std::string& dir, const DemoBbsOptions& options, std::string& error) {
  launch::NodeRecords records = DemoBbsRecords(options, {dir, dir, dir + "\\MSGS"});
  ::mkdir((dir + "/MSGS").c_str(), 0755);
  return launch::WriteNodeRecords(dir, options.Node, records, error);
}
