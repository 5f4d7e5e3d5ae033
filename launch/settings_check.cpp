// Checking a settings file and the paths it names.
#include "launch/settings_check.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/own_directory.h"
#include "host/sysop_socket.h"
#include "launch/settings_file.h"
#include "launch/shared_area.h"

namespace launch {
namespace {

constexpr int HighestNode = 255;

std::string Reason(const std::string& path, const std::string& what) { return path + ": " + what; }

// Call it straight after the failing call, since it reads errno, which any later library call may
// change.
std::string Errno(const std::string& path, const std::string& what) {
  return Reason(path, what + ": " + std::strerror(errno));
}

// A directory this user can make files in and lock them: a scratch file is
// made, locked both ways the door locks, and removed.
void CheckDirectory(const std::string& path, const std::string& key, std::vector<std::string>& problems) {
  struct stat info;
  // push_back returns nothing, so returning it just ends the check: the first problem found is the
  // only line for this path. stat follows links, so a link to a directory passes.
  if (stat(path.c_str(), &info) != 0) return problems.push_back(Errno(path, key + " cannot be used"));
  if (!S_ISDIR(info.st_mode)) return problems.push_back(Reason(path, key + " is not a directory"));
  // Making a file needs both rights: W to add the entry and X to reach it. access judges by the
  // real user id.
  if (access(path.c_str(), W_OK | X_OK) != 0) return problems.push_back(Errno(path, key + " is not writable"));
  // mkstemp writes the chosen name over the Xs in this string, so the same string later names the
  // file to unlink.
  std::string scratch = path + "/.quorla-check-XXXXXX";
  const int fd = mkstemp(scratch.data());
  if (fd < 0) return problems.push_back(Errno(path, key + ": cannot make a file"));
  // The zeroed start and length cover the whole file, since a length of 0 means up to its end
  // however far it grows.
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  // Both requests are non-blocking, so the check cannot hang. If flock fails, fcntl is not tried
  // and errno still tells of flock. A failure does not return here, because the scratch file must
  // still be closed and removed.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fcntl(fd, F_SETLK, &range) != 0)
    problems.push_back(Errno(path, key + ": files cannot be locked"));
  close(fd);
  unlink(scratch.c_str());
}

// A directory that the door makes when it is missing: its parent must then be usable.
void CheckMadeDirectory(const std::string& path, const std::string& key, std::vector<std::string>& problems) {
  struct stat info;
  // Only a path that is truly absent goes on to the parent. Any other failure of stat, such as a
  // denied search, is left for CheckDirectory to meet again and report.
  if (stat(path.c_str(), &info) == 0 || errno != ENOENT) return CheckDirectory(path, key, problems);
  // The slash is kept, so "/nodes" gives "/" and "/srv/door/nodes" gives "/srv/door/". With no
  // slash, npos + 1 wraps to 0 and the parent is empty, which means the current directory.
  const std::string parent = path.substr(0, path.find_last_of('/') + 1);
  if (access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) != 0)
    problems.push_back(Errno(path, key + " is missing and cannot be made"));
}

// The directories of the node directory that exist already, each node's and
// the server's serveN: the door and the server use only directories of their
// own (host/own_directory.h), and make the missing ones so.
void CheckNodeDirectories(const std::string& path, std::vector<std::string>& problems) {
  const int top = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return;  // missing, or already named by CheckMadeDirectory
  // Each number stands for two names, such as "3" and "serve3". Names that do not exist give no
  // refusal, so a tree with few nodes stays quiet.
  for (int node = 1; node <= HighestNode; ++node) {
    for (const std::string& name : {std::to_string(node), "serve" + std::to_string(node)}) {
      const std::string refusal = host::ExistingDirectoryRefusal(top, name, path + "/" + name);
      if (!refusal.empty()) problems.push_back(refusal);
    }
  }
  close(top);
}

void CheckProgram(const std::string& path, const std::string& what, std::vector<std::string>& problems) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return problems.push_back(Errno(path, what + " cannot be found"));
  // This must come before the X_OK test, which a searchable directory would also pass.
  if (!S_ISREG(info.st_mode)) return problems.push_back(Reason(path, what + " is not a file"));
  if (access(path.c_str(), X_OK) != 0) problems.push_back(Errno(path, what + " cannot be run"));
}

void CheckSocketDirectory(const std::string& path, std::vector<std::string>& problems) {
  // The highest node has the most digits, so if its socket path fits, those of the lower nodes fit
  // too.
  const std::string longest = host::SysopSocketPath(path, HighestNode);
  // sun_path must also hold the closing zero byte, so a path exactly as long as the array is
  // already too long.
  if (longest.size() >= sizeof(sockaddr_un{}.sun_path))
    return problems.push_back(Reason(path, "sysop_socket_directory: the path is too long for a socket in it"));
  CheckMadeDirectory(path, "sysop_socket_directory", problems);
  // Another user who may write there could plant a node's socket first.
  struct stat info;
  // A directory still to be made has passed on its parent alone and has no mode to judge, so a
  // failing stat is no problem here.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH))
    problems.push_back(Reason(path, "sysop_socket_directory: other users may write in it"));
}

void CheckLog(const std::string& path, std::vector<std::string>& problems) {
  // There is no O_CREAT, so checking leaves no new log behind. O_NONBLOCK keeps a FIFO without a
  // reader from blocking the open, which then fails and is reported; O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    struct stat info;
    // Devices such as /dev/null and FIFOs can take a log as well as a regular file can. A
    // directory does not get this far, as opening it for writing fails.
    if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))
      problems.push_back(Reason(path, "log is not a file"));
    close(fd);
  } else if (errno == ENOENT) {
    // Nothing exists at the log's path, so this comes down to whether its parent directory lets
    // the file be made.
    CheckMadeDirectory(path, "log", problems);
  } else {
    problems.push_back(Errno(path, "log cannot be appended to"));
  }
}

std::string ThisProgram() {
  char path[PATH_MAX];
  // readlink adds no closing zero, so the string is built from the returned length. Without /proc
  // the bare program name is the answer.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : "quorla";
}

}  // namespace

std::vector<std::string> CheckSettings(const std::string& configPath, const std::string& doorProgram) {
  std::vector<std::string> problems;
  const SysopSettings settings = ReadSettingsFile(configPath, problems);
  if (!problems.empty()) return problems;  // the paths below would be the defaults, not the sysop's
  // The area and the capture directory must exist already; the node and unfiled directories may be
  // missing if they can be made. The optional paths below are skipped when empty, which means
  // unset.
  CheckDirectory(settings.Area, "area", problems);
  CheckMadeDirectory(settings.NodeDirectory, "node_directory", problems);
  CheckNodeDirectories(settings.NodeDirectory, problems);
  if (!settings.UnfiledDirectory.empty()) CheckMadeDirectory(settings.UnfiledDirectory, "unfiled_directory", problems);
  if (!settings.CaptureDirectory.empty()) CheckDirectory(settings.CaptureDirectory, "capture_directory", problems);
  if (!settings.OrderHook.empty()) CheckProgram(settings.OrderHook, "order_hook", problems);
  if (!settings.SysopSocketDirectory.empty()) CheckSocketDirectory(settings.SysopSocketDirectory, problems);
  if (!settings.Log.empty()) CheckLog(settings.Log, problems);
  CheckProgram(doorProgram, "the door program", problems);
  return problems;
}

int CheckSettingsFile(const std::string& configPath, const std::string& doorProgram) {
  const std::vector<std::string> problems = CheckSettings(configPath, doorProgram.empty() ? ThisProgram() : doorProgram);
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!problems.empty()) return 1;
  std::vector<std::string> errors;
  // The file is read a second time just for its area; it parsed without errors a moment ago, so
  // `errors` is not looked at. Notes are advice and leave the exit code at 0.
  for (const std::string& note : SharedAreaNotes(ReadSettingsFile(configPath, errors).Area))
    std::printf("%s\n", note.c_str());
  std::printf("%s: all is well\n", configPath.c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace launch
