// Building the node's own records.
#include "session/node_records.h"

#include <cstring>

// Fills all three parts of `records` afresh, so one object can serve for several callers in turn.
// `caller.Node` is not read here: the records hold no node number, which NodeConfigPath and
// DoorInfoPath put in the file names instead.
void BuildNodeRecords(const NodeCaller& caller, const NodeSettings& settings, const NodePaths& paths,
                      NodeRecords& records) {
  NodeConfigRecord& config = records.Config;
  // Must come before the assignments: the Unused areas and the fields not set below, such as
  // ComIrq and ComBase, get their zeros only from this.
  std::memset(&config, 0, sizeof config);
  config.DoorFilePath.Assign(paths.DoorFileDirectory);
  config.CapturePath.Assign(paths.CaptureDirectory);
  config.ComPort = caller.ComPort;
  config.StatusForeground = settings.StatusForeground;
  config.StatusBackground = settings.StatusBackground;
  config.PagedForeground = settings.PagedForeground;
  // Slot k starts at byte 2313 + 66 * k, so Ctrl-F1 (k = 10) lies at 2973.
  for (int k = 0; k < MacroCount; ++k) config.SysopMacros[k].Assign(settings.Macro[k]);

  DoorInfoRecord& info = records.Door;
  std::memset(&info, 0, sizeof info);
  info.UserName.Assign(caller.UserName);
  info.UserDetail.Assign(caller.UserDetail);
  info.ConferenceAccess.Assign(caller.ConferenceAccess);
  info.SecurityLevel = caller.SecurityLevel;
  info.UploadCount = caller.UploadCount;
  info.DownloadCount = caller.DownloadCount;
  info.UploadAmount = caller.UploadAmount;
  info.DownloadAmount = caller.DownloadAmount;
  info.TimeLimit = caller.TimeLimit;
  info.DateText.Assign(caller.DateText);
  info.TimeText.Assign(caller.TimeText);
  info.StatusLineOn = caller.StatusLine;
  info.CaptureOn = caller.Capture;
  info.Graphics.Assign(caller.Ansi ? "ANS" : "ASC");
  info.LocalLogin = caller.LocalLogin;
  info.BaudRate = caller.BaudRate;

  std::string& cfg = records.OrderConfig;
  // Plain assignment drops any earlier text; the lines after it append.
  cfg = "; Quorla's configuration: the five artists and the message area\r\n";
  cfg += "PROMPT=" + settings.Prompt + "\r\n";
  cfg += "CONFPATH=" + paths.MessageArea + "\r\n";
  for (int k = 0; k < ArtistCount; ++k) {
    // Keys count from 1: k = 0 with the default settings gives "USER1=Tessarin" and "DESC1=Logos
    // and big letters".
    const std::string n = std::to_string(k + 1);
    cfg += "USER" + n + "=" + settings.Artist[k] + "\r\nDESC" + n + "=" + settings.ArtistDescription[k] + "\r\n";
  }
}

// Fields not set here, TimeLimit among them, follow NodeCaller's own initialisers, so a changed
// default there changes this caller too.
NodeCaller DemoCaller() {
  NodeCaller caller;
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

NodeRecords DemoBbsRecords(const NodeCaller& caller, const NodePaths& paths) {
  NodeRecords records;
  BuildNodeRecords(caller, NodeSettings{}, paths, records);
  return records;
}
