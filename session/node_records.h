// The node's own records as the door reads them on its own nodes, built from
// what the caller's BBS and the sysop's settings say: CONFIG.<n>, SXDOOR.<n>
// (also DATA/SXDOOR.<n>) and ZUZEZEZU.CFG's text. The one place these records
// are made, for the drop-file start, the demo tree and the layers' test
// fixture alike; writing them to the host is the start's (launch/).
#pragma once
#include <cstdint>
#include <string>

#include "session/drop_files.h"

constexpr int ArtistCount = 5;
constexpr int MacroCount = 20;  // Shift-F1..F10, then Ctrl-F1..F10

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
struct NodePaths {
  std::string DoorFileDirectory;   // SXDOOR.<n>
  std::string CaptureDirectory;    // SXCAP<n>.CAP
  std::string MessageArea;         // at most 60 characters
};

// What the sysop's settings put in the records, each default the one
// documented in the sysop's guide and written in the sample settings file.
// Texts are code page 437.
struct NodeSettings {
  std::string Prompt = "Order some art";
  std::string Artist[ArtistCount] = {"Tessarin", "Quillon", "Marrow", "Vexel", "Dask"};
  std::string ArtistDescription[ArtistCount] = {"Logos and big letters", "Scenery and landscapes",
                                                "Faces and portraits", "Small fonts and bars",
                                                "Anything in ansi colour"};
  std::string Macro[MacroCount] = {"@X0EThe sysop waves hello!@X07\r\n",
                                   "@X0BPlease hold on, the sysop is coming.@X07\r\n"};
  uint8_t StatusForeground = 15;
  uint8_t StatusBackground = 1;
  uint8_t PagedForeground = 14;
};

struct NodeRecords {
  NodeConfigRecord Config;
  DoorInfoRecord Door;
  std::string OrderConfig;         // ZUZEZEZU.CFG's text
};

// The records for one caller; every byte the door does not read is zero.
void BuildNodeRecords(const NodeCaller& caller, const NodeSettings& settings, const NodePaths& paths,
                      NodeRecords& records);

// The demo caller: a local login on node 1 with an hour left, the status line
// on, ANSI, no capture, and fixed figures for the rest; a caller of the demo
// tree or a test's starts from it and changes what it needs.
NodeCaller DemoCaller();

// The node's records for that caller with the default settings and the given
// places; the one set of default records the demo tree and the layers' test
// fixture start from.
NodeRecords DemoBbsRecords(const NodeCaller& caller, const NodePaths& paths);
