// The log on standard error: formatting and the one write per line.
#include "host/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "host/cp437.h"
#include "pc/log.h"

namespace host {
namespace {

int LogNode = 0;
bool Held;
std::string HeldLines;

void DoorEvent(std::string_view event) { Log(event); }

}  // namespace

void WriteToStderr(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a log that refuses text loses it; the door goes on
    done += static_cast<size_t>(written);
  }
}

void SetLogNode(int node) { LogNode = node; }

std::string LogLine(long long epochSeconds, int node, std::string_view text) {
  const std::time_t when = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = stamp;
  line += node > 0 ? " node " + std::to_string(node) : std::string(" node -");
  line += ' ';
  // One event, one line; no control byte from a file or a caller reaches
  // the terminal the log is read on (an ESC could drive it).
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    line += byte == '\n' || byte == '\r' || byte == '\t' ? ' ' : byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return line;
}

void LogForNode(int node, std::string_view text) {
  const std::string line = LogLine(std::time(nullptr), node, text) + '\n';
  if (Held) {
    HeldLines += line;
  } else {
    WriteToStderr(line);
  }
}

void HoldLog() { Held = true; }

void ReleaseLog() {
  Held = false;
  WriteToStderr(HeldLines);
  HeldLines.clear();
}

void Log(std::string_view text) { LogForNode(LogNode, text); }

void RouteDoorLog() {
  pc::LogSink = DoorEvent;
  pc::LogTextOf = Cp437ToUtf8;
}

}  // namespace host
