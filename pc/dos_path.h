// DOS paths on the host file system. "\" and "/" both separate; a drive letter
// is mapped through QUORLA_DRIVE_<L>; the current drive is C:, whose root is
// "/" unless mapped; names match case-insensitively, component by component.
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace pc {

// The host path for a DOS path. Existing components are found whatever their
// case (the exact name first, else the first match in byte order); a missing
// last component keeps the case written (so a created file gets it).
// Separators may be doubled; "." and ".." work, but ".." never climbs above
// a drive's root. Without a separator after "X:", or without any drive, a
// path is relative to the drive's current directory: the host's current
// directory for C:, the root for every other drive. Answers 0, or 3 (a
// missing or non-directory intermediate component, ".." above a root) or 15
// (a drive other than C: that is not mapped). With 3 for a missing or
// non-directory component, `hostPath` is the path as it would have been.
int HostPath(std::string_view dosPath, std::string& hostPath);

// What finding the host path learnt of the entry it names: `Known` when it
// looked at that very name (not when a listing matched it, nor for a path
// that ends at "." or ".."), then whether it `Exists` and its lstat(2).
struct HostEntry {
  bool Known = false;
  bool Exists = false;
  struct stat Info {};
};
// HostPath, keeping what it learnt of the entry, so that a caller asks the
// host no second time.
int HostPath(std::string_view dosPath, std::string& hostPath, HostEntry& entry);

// The host path a DOS path has when every name in it stands on the host as
// written, found with no look-up: the path HostPath answers whenever that
// names an entry. False for a path that names no entry of its own (a drive
// alone, a drive not mapped) and for one with "..", which climbs only from
// a name that was found.
bool HostPathAsWritten(std::string_view dosPath, std::string& hostPath);

// A host path made absolute against the current directory, for a message.
std::string AbsoluteHostPath(const std::string& hostPath);
// The host path for a message: HostPath's answer made absolute, or the DOS
// path itself when it has none.
std::string ShownHostPath(std::string_view dosPath);
// The name in host directory `dir` ("" for the current one) that a DOS
// name means: the name itself when it exists, else the first case-insensitive
// match in byte order; "" when there is none.
std::string FindHostEntry(const std::string& dir, std::string_view name);

// Drive roots are MachineConfig::DriveRoot (from QUORLA_DRIVE_<L>).

}  // namespace pc
