// Keeping the node's status record.
#include "host/node_status_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/log.h"
#include "host/sysop_status.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr int64_t LookMicros = 1000000;

std::string Path;
std::string Written;        // the record's text as last written
int64_t NextLookMicros = 0;
bool FailureLogged = false;
int Unwatched = -1;         // the source's descriptor: none, it only keeps time

bool WriteRecord(const std::string& text) {
  const std::string fresh = Path + ".new";
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (ok && std::rename(fresh.c_str(), Path.c_str()) != 0) ok = false;
  if (!ok) {
    const int reason = errno;
    unlink(fresh.c_str());
    if (!FailureLogged) Log("quorla: cannot write the node's status " + Path + ": " + std::strerror(reason));
    FailureLogged = true;
  }
  return ok;
}

void Refresh() {
  const std::string text = SysopStatusJson() + "\n";
  if (text != Written && WriteRecord(text)) Written = text;
}

bool Look(void*, short) {
  const int64_t now = pc::HostNow();
  if (now < NextLookMicros) return false;
  NextLookMicros = now + LookMicros;
  Refresh();
  return false;  // nothing in the machine changed
}

int64_t LookDeadline(void*) { return NextLookMicros; }

}  // namespace

void KeepNodeStatus(const std::string& path) {
  Path = path;
  Written.clear();
  FailureLogged = false;
  NextLookMicros = pc::HostNow() + LookMicros;
  Refresh();
  pc::AddHostSource({Unwatched, nullptr, Look, &Path, LookDeadline});
}

void RemoveNodeStatus() {
  if (Path.empty()) return;
  pc::RemoveHostSource(&Path);
  unlink(Path.c_str());
  Path.clear();
}

}  // namespace host
