// The file system's kind, by statfs.
#include "host/shared_file_system.h"

#include <sys/vfs.h>

#include <algorithm>
#include <cstdint>

namespace host {
namespace {

// The kernel's magic numbers of the file systems that other hosts may mount.
constexpr uint32_t SharedKinds[] = {
    0x65735546,  // FUSE
    0x00006969,  // NFS
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x00C36400,  // Ceph
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x01021997,  // 9P
};

}  // namespace

bool OnSharedFileSystem(const std::string& path) {
  struct statfs info;
  if (statfs(path.c_str(), &info) != 0) return false;
  const uint32_t kind = static_cast<uint32_t>(info.f_type);
  return std::find(std::begin(SharedKinds), std::end(SharedKinds), kind) != std::end(SharedKinds);
}

}  // namespace host
