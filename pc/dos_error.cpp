#include "pc/dos_error.h"

#include <cerrno>

namespace pc {

int DosErrorFromErrno(int error) {
  switch (error) {
    case 0: return DosOk;
    case ENOENT: return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PathNotFound;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
    case ENXIO: return AccessDenied;  // a FIFO without a reader, a socket
    case EBADF: return InvalidHandle;
    case EINVAL: return InvalidFunction;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskWriteFault;
    default: return HardwareFailure;  // EIO and whatever else the host reports
  }
}

}  // namespace pc
