// The pseudo-terminal line and the link naming its slave.
#include "host/line_pty.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/line_hangup.h"
#include "host/line_tty.h"

namespace host {
namespace {

struct PtyLine {
  int Master;
  std::string Link;
  std::string Slave;
};

PtyLine* Of(void* line) { return static_cast<PtyLine*>(line); }

// The master reports a hang-up while no program holds the slave open.
bool Attached(const PtyLine* l) {
  pollfd p = {l->Master, 0, 0};
  return poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0 && !HangupSignalled();
}

int MasterFd(void* line) { return Of(line)->Master; }
// Without a terminal program the master reports a hang-up for ever, so it is
// watched only while one is attached (a new one is seen at the next tick).
int ReadFd(void* line) { return Attached(Of(line)) ? Of(line)->Master : -1; }

size_t Read(void* line, uint8_t* buf, size_t max) {
  ssize_t n = read(Of(line)->Master, buf, max);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// While nobody is attached, bytes go nowhere, as off a UART without carrier.
size_t Write(void* line, const uint8_t* buf, size_t count) {
  PtyLine* l = Of(line);
  if (!Attached(l)) return count;
  ssize_t n = write(l->Master, buf, count);
  if (n >= 0) return static_cast<size_t>(n);
  return errno == EAGAIN || errno == EINTR ? 0 : count;
}

uint8_t ModemInputs(void* line) {
  return pc::LineCts | pc::LineDsr | (Attached(Of(line)) ? pc::LineDcd : 0);
}

void RemoveLink(const PtyLine* l) {
  char target[PATH_MAX];
  ssize_t n = readlink(l->Link.c_str(), target, sizeof target);
  if (n >= 0 && l->Slave == std::string_view(target, static_cast<size_t>(n)))
    unlink(l->Link.c_str());
}

void Close(void* line) {
  PtyLine* l = Of(line);
  RemoveLink(l);
  close(l->Master);
  delete l;
}

const pc::LineOps Ops = {ReadFd,             MasterFd,    Read,        Write, ModemInputs,
                         IgnoreModemOutputs, IgnoreFrame, IgnoreBreak, Close};

bool MakeLink(const std::string& slave, const std::string& link, std::string& reason) {
  struct stat there;
  if (lstat(link.c_str(), &there) == 0) {
    if (!S_ISLNK(there.st_mode)) {
      reason = link + " exists and is not a symbolic link";
      return false;
    }
    unlink(link.c_str());
  }
  if (symlink(slave.c_str(), link.c_str()) == 0) return true;
  reason = "cannot make the link " + link + ": " + strerror(errno);
  return false;
}

}  // namespace

bool OpenPtyLine(const std::string& link, pc::Line& line, std::string& reason) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  char slave[PATH_MAX];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, slave, sizeof slave) != 0) {
    reason = std::string("cannot open a pseudo-terminal: ") + strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Raw for the pair (set through the master): the terminal program gets
  // the door's bytes as they are and nothing echoes back.
  MakeRaw(master, nullptr);
  // Opened and closed once, the slave shows as unattached until a program
  // opens it.
  close(open(slave, O_RDWR | O_NOCTTY));
  if (!MakeLink(slave, link, reason)) {
    close(master);
    return false;
  }
  line = {&Ops, new PtyLine{.Master = master, .Link = link, .Slave = slave}, {}, {}};
  return true;
}

}  // namespace host
