// The log on standard error: formatting and the one write per line.
#include "host/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/cp437.h"
#include "host/host_name.h"
#include "pc/log.h"

namespace host {
namespace {

int LogNode = 0;
bool Held;
std::string HeldLines;
std::string LogPath;      // the log file in place of standard error; empty: none
bool SystemLog = false;
bool HostNamed = false;

// Puts the file at path in place of standard error.
bool OpenOverStderr(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  if (fd < 0) return error = path + ": cannot open the log: " + std::strerror(errno), false;
  const bool moved = dup2(fd, STDERR_FILENO) == STDERR_FILENO;
  close(fd);
  if (!moved) return error = path + ": cannot use the log: " + std::strerror(errno), false;
  return true;
}

void DoorEvent(std::string_view event) { Log(event); }

// systemd names the journal stream it gives a service as JOURNAL_STREAM,
// "DEVICE:INODE"; standard error is that stream while it is that file.
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  struct stat st;
  return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && fstat(STDERR_FILENO, &st) == 0 &&
         st.st_dev == device && st.st_ino == inode;
}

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

void NameHostInLog(bool named) { HostNamed = named; }

std::string LogLine(long long epochSeconds, int node, std::string_view text) {
  const std::time_t when = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return stamp + (' ' + UnstampedLogLine(node, text));
}

std::string UnstampedLogLine(int node, std::string_view text) {
  std::string line = node > 0 ? "node " + std::to_string(node) : std::string("node -");
  if (node > 0 && HostNamed) line += "@" + HostName();
  line += ' ';
  // One event, one line; no control character from a file or a caller
  // reaches the terminal the log is read on (an ESC, or the one-character
  // CSI U+009B, could drive it), nor a byte that is no UTF-8.
  while (!text.empty()) {
    char32_t codePoint;
    const size_t length = std::max<size_t>(DecodeUtf8(text, codePoint), 1);
    if (codePoint == '\n' || codePoint == '\r' || codePoint == '\t')
      line += ' ';
    else if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0) || codePoint == 0xFFFD)
      line += '?';
    else
      line += text.substr(0, length);
    text.remove_prefix(std::min(length, text.size()));
  }
  return line;
}

void LogForNode(int node, std::string_view text) {
  if (SystemLog) {
    // The system log stamps the time itself.
    syslog(LOG_INFO, "%s", UnstampedLogLine(node, text).c_str());
    return;
  }
  // So does the journal, when standard error is its stream.
  const std::string line =
      (StderrIsJournal() ? UnstampedLogLine(node, text) : LogLine(std::time(nullptr), node, text)) + '\n';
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

bool LogToFile(const std::string& path, std::string& error) {
  if (!OpenOverStderr(path, error)) return false;
  LogPath = path;
  SystemLog = false;
  return true;
}

void LogToSystemLog() {
  openlog("quorla", LOG_PID, LOG_USER);
  SystemLog = true;
  LogPath.clear();
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) dup2(null, STDERR_FILENO), close(null);
}

bool LogOnStderr() { return LogPath.empty() && !SystemLog; }

void ReopenLog() {
  std::string error;
  if (LogPath.empty()) return;
  if (OpenOverStderr(LogPath, error)) {
    Log("log reopened");
  } else {
    Log(error);  // still written to the file held until now
  }
}

}  // namespace host
