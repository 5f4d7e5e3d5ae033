#include "pc/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "pc/dos_error.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr int CurrentDrive = 2;  // C:

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// Folds ASCII letters only; other bytes must match exactly, whatever the locale.
char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a directory can be walked through.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the end so that the last name is taken without a closing separator. Empty
  // names are dropped: "\AREA\\X" gives AREA and X. The parts point into the caller's path and
  // must not outlive it.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (i > start) parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

// Takes the drive off `dosPath`: the host directory its names start from,
// and whether that is the host's current directory; 15 for a drive that is
// not mapped.
int StartOf(std::string_view& dosPath, std::string& dir, bool& fromHostCwd) {
  int drive = CurrentDrive;
  bool hasDrive = dosPath.size() >= 2 && dosPath[1] == ':' && Fold(dosPath[0]) >= 'A' &&
                  Fold(dosPath[0]) <= 'Z';
  if (hasDrive) {
    drive = Fold(dosPath[0]) - 'A';
    dosPath.remove_prefix(2);
  }
  const std::string& mapped = Config().DriveRoot[drive];
  if (mapped.empty() && drive != CurrentDrive) return InvalidDrive;

  // The current directory of the current drive is the host's; every other
  // drive's current directory is its root.
  bool fromRoot = !dosPath.empty() && IsSeparator(dosPath[0]);
  fromHostCwd = !fromRoot && drive == CurrentDrive;
  dir = fromHostCwd ? "" : mapped.empty() ? "/" : mapped;
  return DosOk;
}

// FindHostEntry, with what the lstat of the name itself told in `entry`.
// `missing` is a host path already known to name nothing, not looked at again.
std::string FindEntry(const std::string& dir, std::string_view name, const std::string& missing, HostEntry& entry) {
  const std::string path = Join(dir, name);
  entry = {};
  if (path == missing) {
    entry.Known = true;
  } else {
    entry.Exists = lstat(path.c_str(), &entry.Info) == 0;
    entry.Known = entry.Exists || errno == ENOENT;
    if (entry.Exists) return std::string(name);
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view found = e->d_name;
    if (SameName(found, name) && (best.empty() || found < best)) best = found;
  }
  closedir(d);
  if (!best.empty()) entry = {};  // another name than the one looked at
  return best;
}

}  // namespace

std::string FindHostEntry(const std::string& dir, std::string_view name) {
  HostEntry entry;
  return FindEntry(dir, name, "", entry);
}

bool HostPathAsWritten(std::string_view dosPath, std::string& hostPath) {
  std::string dir;
  bool fromHostCwd;
  if (StartOf(dosPath, dir, fromHostCwd) != DosOk) return false;
  bool named = false;
  for (std::string_view part : Components(dosPath)) {
    if (part == ".") continue;
    if (part == "..") return false;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += part;
    named = true;
  }
  if (named) hostPath = std::move(dir);
  return named;
}

int HostPath(std::string_view dosPath, std::string& hostPath) {
  HostEntry entry;
  return HostPath(dosPath, hostPath, entry);
}

int HostPath(std::string_view dosPath, std::string& hostPath, HostEntry& entry) {
  entry = {};
  // The names as written, when they stand so on the host, take one look.
  std::string written, missing;
  if (HostPathAsWritten(dosPath, written)) {
    if (lstat(written.c_str(), &entry.Info) == 0) {
      entry.Known = entry.Exists = true;
      hostPath = std::move(written);
      return DosOk;
    }
    if (errno == ENOENT) missing = std::move(written);
  }

  std::string dir;
  bool fromHostCwd;
  if (int error = StartOf(dosPath, dir, fromHostCwd)) return error;
  std::vector<size_t> parentLengths;  // dir's length before each name taken, for ".."

  std::vector<std::string_view> parts = Components(dosPath);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!parentLengths.empty()) {
        dir.resize(parentLengths.back());
        parentLengths.pop_back();
      } else if (fromHostCwd) {
        dir = Join(dir, "..");
      } else {
        return PathNotFound;  // above the drive's root
      }
      continue;
    }
    bool last = i + 1 == parts.size();
    std::string found;
    if (last) {
      found = FindEntry(dir, part, missing, entry);
    } else {
      // A directory of this very name (or a link to one) takes one look.
      std::string exact = Join(dir, part);
      struct stat st;
      if (stat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        parentLengths.push_back(dir.size());
        dir = std::move(exact);
        continue;
      }
      HostEntry passed;
      found = FindEntry(dir, part, missing, passed);
      if (found.empty() || !IsDirectory(Join(dir, found))) {
        // The path as it would be, for a message that names it.
        hostPath = Join(dir, found.empty() ? part : std::string_view(found));
        for (size_t rest = i + 1; rest < parts.size(); ++rest) hostPath = Join(hostPath, parts[rest]);
        return PathNotFound;
      }
    }
    parentLengths.push_back(dir.size());
    dir = Join(dir, found.empty() ? part : std::string_view(found));
  }
  hostPath = dir.empty() ? "." : dir;
  return DosOk;
}

std::string AbsoluteHostPath(const std::string& hostPath) {
  if (hostPath.empty() || hostPath[0] == '/') return hostPath;
  char cwd[4096];
  // Without a current directory the relative path is still good enough for a message.
  if (!getcwd(cwd, sizeof cwd)) return hostPath;
  return hostPath == "." ? std::string(cwd) : Join(cwd, hostPath);
}

std::string ShownHostPath(std::string_view dosPath) {
  std::string host;
  return HostPath(dosPath, host) == DosOk ? AbsoluteHostPath(host) : std::string(dosPath);
}

}  // namespace pc
