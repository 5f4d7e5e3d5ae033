/*
 * Writes a small BBS tree for the door to start on: two binary records and a text configuration.
 * The records are zeroed, filled from the options and fixed sample values, and written byte for
 * byte, so the files have the layout of the structs in memory. The first write that fails ends the
 * chain and leaves its path in error.
 */
#include "tools/demo_bbs.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "session/drop_files.h"

static bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closed before the test, so a failure to flush the last bytes counts too.
  out.close();
  if (!out) error = "cannot write " + path;
  return static_cast<bool>(out);
}

bool WriteDemoBbs(const std::string& dir, const DemoBbsOptions& options, std::string& error) {
  // The node number is the files' extension: node 1 gives CONFIG.1 and SXDOOR.1.
  std::string node = std::to_string(options.Node);
  // Static, so it outlives the call: the memset clears what an earlier call left.
  static NodeConfigRecord config;
  std::memset(&config, 0, sizeof config);
  config.DoorFilePath.Assign(dir);
  config.CapturePath.Assign(dir);
  config.ComPort = options.ComPort;
  config.StatusForeground = 15;
  config.StatusBackground = 1;
  config.PagedForeground = 14;
  config.SysopMacros[0].Assign("@X0EThe sysop waves hello!@X07\r\n");
  config.SysopMacros[1].Assign("@X0BPlease hold on, the sysop is coming.@X07\r\n");

  static DoorInfoRecord info;
  std::memset(&info, 0, sizeof info);
  info.UserName.Assign(options.UserName);
  info.UserDetail.Assign(options.UserDetail);
  info.ConferenceAccess.Assign("abc");
  info.SecurityLevel = 50;
  info.UploadCount = 3;
  info.DownloadCount = 12;
  info.UploadAmount = 1500;
  info.DownloadAmount = 20480;
  info.TimeLimit = options.TimeLimit;
  info.DateText.Assign("12/22/26");
  info.TimeText.Assign("20:15");
  info.StatusLineOn = options.StatusLine;
  info.CaptureOn = options.Capture;
  info.Graphics.Assign(options.Ansi ? "ANS" : "ASC");
  info.LocalLogin = options.LocalLogin;
  info.BaudRate = options.BaudRate;

  const std::string cfg =
      "; Quorla's configuration: the five artists and the message area\r\n"
      "PROMPT=Order some art\r\n"
      "CONFPATH=" + dir + "\\MSGS\r\n"
      "USER1=Tessarin\r\nDESC1=Logos and big letters\r\n"
      "USER2=Quillon\r\nDESC2=Scenery and landscapes\r\n"
      "USER3=Marrow\r\nDESC3=Faces and portraits\r\n"
      "USER4=Vexel\r\nDESC4=Small fonts and bars\r\n"
      "USER5=Dask\r\nDESC5=Anything in ansi colour\r\n";

  ::mkdir((dir + "/DATA").c_str(), 0755);
  ::mkdir((dir + "/MSGS").c_str(), 0755);
  // The third write needs DATA, made just above; a folder that was there already is kept.
  return WriteBytes(dir + "/CONFIG." + node, &config, sizeof config, error) &&
         WriteBytes(dir + "/SXDOOR." + node, &info, sizeof info, error) &&
         WriteBytes(dir + "/DATA/SXDOOR." + node, &info, sizeof info, error) &&
         WriteBytes(dir + "/ZUZEZEZU.CFG", cfg.data(), cfg.size(), error);
}
