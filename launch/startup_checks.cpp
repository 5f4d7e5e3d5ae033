// The start-up warnings about unused and missing caller lines.
#include "launch/startup_checks.h"

#include <fstream>

#include "host/log.h"
#include "host/settings.h"
#include "pc/dos_env.h"
#include "pc/dos_path.h"
#include "session/drop_files.h"

namespace launch {
namespace {

// The first record of a DOS file, if the whole record is there.
template <typename Record>
bool ReadRecord(const std::string& dosPath, Record& record) {
  std::string hostPath;
  if (pc::HostPath(dosPath, hostPath) != 0) return false;
  std::ifstream in(hostPath, std::ios::binary);
  in.read(reinterpret_cast<char*>(&record), sizeof record);
  return in.gcount() == static_cast<std::streamsize>(sizeof record);
}

}  // namespace

std::vector<std::string> LineWarnings(bool localLogin, int comPort, const std::string (&com)[8]) {
  std::vector<std::string> warnings;
  for (int i = 0; i < 8; ++i) {
    if (localLogin && !com[i].empty())
      warnings.push_back("warning: QUORLA_COM" + std::to_string(i + 1) + "=" + com[i] +
                         " is unused: the node is a local login, so the door never opens a port "
                         "and a caller on that line sees nothing");
  }
  if (!localLogin && comPort >= 1 && comPort <= 8 && com[comPort - 1].empty())
    warnings.push_back("warning: the caller is remote on COM" + std::to_string(comPort) + " but QUORLA_COM" +
                       std::to_string(comPort) + " is not set: the door cannot open the port");
  return warnings;
}

void CheckStartup(const host::Settings& settings) {
  const int32_t node = TextToInt(pc::ParamStr(1));
  std::string system = pc::GetEnv("SYSTEM");
  if (node < 1 || node > 255 || system.empty()) return;
  host::SetLogNode(node);
  while (!system.empty() && system.back() == '\\') system.pop_back();
  static NodeConfigRecord config;
  static DoorInfoRecord door;
  if (!ReadRecord(system + "\\CONFIG." + IntToText(node), config)) return;
  if (!ReadRecord(config.DoorFilePath.Text() + "\\SXDOOR." + IntToText(node), door)) return;
  for (const std::string& warning : LineWarnings(door.LocalLogin != 0, config.ComPort, settings.Com))
    host::Log(warning);
}

}  // namespace launch
