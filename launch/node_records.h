// The node's own records, built from what the caller's BBS and the sysop's
// settings say: CONFIG.<n>, SXDOOR.<n>, DATA/SXDOOR.<n> and ZUZEZEZU.CFG, as
// the door reads them on its own nodes. The one place these records are made,
// for the launcher and for the demo tree alike.
#pragma once
#include <cstdint>
#include <string>

#include "launch/settings_file.h"
#include "session/drop_files.h"

namespace launch {

// What the door file says about the caller; every field the door shows or
// uses. What a drop file does not give keeps the default here.
struct NodeCaller {
  int Node = 1;
  std::string UserName;
  std::string UserDetail;          // the caller's location
  uint8_t SecurityLevel = 0;
  int32_t TimeLimit = 3600;        // seconds
  bool LocalLogin = true;
  bool Ansi = true;
  int32_t BaudRate = 38400;
  uint8_t ComPort = 1;
  bool StatusLine = true;
  bool Capture = false;
  std::string ConferenceAccess;
  int32_t UploadCount = 0;
  int32_t DownloadCount = 0;
  double UploadAmount = 0;
  double DownloadAmount = 0;
  std::string DateText;            // "mm/dd/yy", the date of each order
  std::string TimeText;            // "hh:mm"
};

// Where the door finds its files, as DOS paths in the records (host paths
// work too: C: is the host's root unless mapped).
constexpr size_t MessageAreaLimit = 60;   // ZUZEZEZU.CFG's CONFPATH
constexpr size_t CaptureLimit = 121;      // the node configuration's CapturePath

struct NodePaths {
  std::string DoorFileDirectory;   // SXDOOR.<n>
  std::string CaptureDirectory;    // SXCAP<n>.CAP
  std::string MessageArea;         // at most 60 characters
};

struct NodeRecords {
  NodeConfigRecord Config;
  DoorInfoRecord Door;
  std::string OrderConfig;         // ZUZEZEZU.CFG's text
};

// Sets the call's date and time to now, the host's local "mm/dd/yy" and
// "hh:mm", as a BBS writes them when it starts the door.
void StampCallTime(NodeCaller& caller);

// The records for one caller; every byte the door does not read is zero.
void BuildNodeRecords(const NodeCaller& caller, const SysopSettings& settings, const NodePaths& paths,
                      NodeRecords& records);

// Writes CONFIG.<n>, SXDOOR.<n>, DATA/SXDOOR.<n> and ZUZEZEZU.CFG into dir
// (which must exist; DATA is made). Answers false with a reason on failure.
bool WriteNodeRecords(const std::string& dir, int node, const NodeRecords& records, std::string& error);

}  // namespace launch
