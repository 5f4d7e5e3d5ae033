// A message area's filesystem, known by its statfs magic number.
#include "launch/shared_area.h"

#include <sys/vfs.h>

namespace launch {
namespace {

// From the kernel's magic numbers (linux/magic.h and the filesystems' own).
constexpr long FuseMagic = 0x65735546;
constexpr long NfsMagic = 0x6969;
// The top bit of this number and the next is set, so a sign-extended f_type would not match them;
// SharedAreaNotes cuts the word to 32 bits before it compares.
constexpr long CifsMagic = 0xFF534D42;
constexpr long Smb2Magic = 0xFE534D42;
constexpr long SmbMagic = 0x517B;

// Ends each note with what happens if its advice is not followed.
constexpr const char* SameNumber = ", or doors on two hosts can take the same message number";

}  // namespace

// Takes the number as an argument so that each filesystem's note can be had without mounting one.
// At most one note comes back.
std::vector<std::string> SharedAreaNotesFor(const std::string& area, long magic) {
  const std::string where = area + ": area is on ";
  if (magic == FuseMagic)
    return {where + "a FUSE filesystem (a GlusterFS volume's client is one): mount it with --attribute-timeout=0 "
                    "--entry-timeout=0 --negative-timeout=0 and set the volume's caching translators off "
                    "(performance.stat-prefetch, write-behind, open-behind, quick-read, read-ahead, io-cache and "
                    "readdir-ahead)" +
            std::string(SameNumber)};
  if (magic == NfsMagic)
    return {where + "NFS: mount it with noac (or actimeo=0) and lookupcache=none, and locks that reach the server "
                    "(not nolock or local_lock)" +
            std::string(SameNumber)};
  if (magic == CifsMagic || magic == Smb2Magic || magic == SmbMagic)
    return {where + "SMB/CIFS: mount it with cache=none and actimeo=0, and locks that reach the server (not nobrl)" +
            std::string(SameNumber)};
  return {};
}

std::vector<std::string> SharedAreaNotes(const std::string& area) {
  struct statfs info;
  // A path that statfs cannot answer for, such as a missing one, looks the same as a local
  // filesystem.
  if (statfs(area.c_str(), &info) != 0) return {};
  // f_type is a signed word whose magic numbers are 32 bits.
  return SharedAreaNotesFor(area, static_cast<long>(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul));
}

// A filesystem counts as shared exactly when it has a note, so adding a note above changes this
// answer too.
bool OnSharedFilesystem(const std::string& path) { return !SharedAreaNotes(path).empty(); }

}  // namespace launch
