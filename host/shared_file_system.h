// Whether a path lies on a file system that other hosts may share: a FUSE
// client (GlusterFS, CephFS's), NFS, SMB, Ceph, GFS2, OCFS2 or 9P. Door
// servers behind one balancer share their node directory on one.
#pragma once
#include <string>

namespace host {

// False too when the path cannot be looked at.
bool OnSharedFileSystem(const std::string& path);

}  // namespace host
