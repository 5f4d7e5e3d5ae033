// The start-up warnings about unused and missing caller lines.
#include "launch/startup_checks.h"

#include "host/log.h"
#include "host/settings.h"
#include "session/door_startup.h"
#include "session/drop_files.h"

namespace launch {

// Index i of com stands for port i + 1. A local login gets one warning for each bound line,
// whatever comPort says; a remote caller gets at most one, about their own port.
std::vector<std::string> LineWarnings(bool localLogin, int comPort, const std::optional<host::LineValue> (&com)[8]) {
  std::vector<std::string> warnings;
  for (int i = 0; i < 8; ++i) {
    if (localLogin && com[i])
      warnings.push_back("warning: QUORLA_COM" + std::to_string(i + 1) + "=" + com[i]->Text +
                         " is unused: the node is a local login, so the door never opens a port "
                         "and a caller on that line sees nothing");
  }
  // The range test comes before the index: comPort 0 or 9 would read outside com, so such a port
  // gives no warning.
  if (!localLogin && comPort >= 1 && comPort <= 8 && !com[comPort - 1])
    warnings.push_back("warning: the caller is remote on COM" + std::to_string(comPort) + " but QUORLA_COM" +
                       std::to_string(comPort) + " is not set: the door cannot open the port");
  return warnings;
}

// Changes com in place, and the note is non-empty exactly when it did. For a remote caller without
// ANSI on port 2, com[1] goes from Auto to Cp437; a second call finds Cp437 and answers "".
std::string KeepAsciiCallersUnprobed(bool localLogin, bool ansi, int comPort, std::optional<host::LineValue> (&com)[8]) {
  // The tests run left to right: range, then bound, then Charset, so an empty optional is never
  // dereferenced.
  if (localLogin || ansi || comPort < 1 || comPort > 8 || !com[comPort - 1] ||
      com[comPort - 1]->Charset != host::LineCharset::Auto)
    return "";
  com[comPort - 1]->Charset = host::LineCharset::Cp437;
  return "utf8=auto: the caller's terminal takes no ANSI, so it is not probed: code page 437";
}

namespace {

// What the node's records say of the caller's line.
struct RecordedLine {
  bool LocalLogin = false;
  bool Ansi = false;  // the door's own reading of the graphics field: ANSI only for "ANS"
  int ComPort = 0;
};

RecordedLine LineOf(const NodeConfigRecord& config, const DoorInfoRecord& door) {
  return {door.LocalLogin != 0, door.Graphics.Text() == "ANS", config.ComPort};
}

// The records the launch wrote in this process, when it did.
std::optional<RecordedLine> Written;

}  // namespace

// Keeps three plain values, not references, so the records need not outlive the call.
void KeepWrittenRecords(const NodeConfigRecord& config, const DoorInfoRecord& door) { Written = LineOf(config, door); }

void CheckStartup(host::Settings& settings) {
  const int32_t node = NodeArgument();
  const std::string system = SystemFromEnvironment();
  if (node < 1 || node > 255 || system.empty()) return;
  host::SetLogNode(node);
  RecordedLine line;
  if (Written) {
    line = *Written;
  } else {
    NodeConfigRecord config;
    DoorInfoRecord door;
    // The configuration has to come first, because its DoorFilePath is where the door file is
    // looked for. Either failure returns with settings.Com unchanged.
    if (ReadNodeConfigInto(NodeConfigPath(system, node), config) != 0) return;
    if (ReadDoorInfoInto(DoorInfoPath(config.DoorFilePath.Text(), node), door) != 0) return;
    line = LineOf(config, door);
  }
  for (const std::string& warning : LineWarnings(line.LocalLogin, line.ComPort, settings.Com)) host::Log(warning);
  const std::string note = KeepAsciiCallersUnprobed(line.LocalLogin, line.Ansi, line.ComPort, settings.Com);
  if (!note.empty()) host::Log(note);
}

}  // namespace launch
