// What --check says of a message area on a network or FUSE filesystem, which
// doors on other hosts may share: the mount and volume options under which
// the size and entries a door reads under the area's lock are the server's,
// not a cached view.
#pragma once
#include <string>
#include <vector>

namespace launch {

// The notes for the directory `area`, one line each "PATH: ..."; none on a
// local filesystem (or one statfs cannot answer for).
std::vector<std::string> SharedAreaNotes(const std::string& area);
// The same for a filesystem of that statfs magic number.
std::vector<std::string> SharedAreaNotesFor(const std::string& area, long magic);

// Whether `path` is on a filesystem that other hosts may share, one the
// notes are for.
bool OnSharedFilesystem(const std::string& path);

}  // namespace launch
