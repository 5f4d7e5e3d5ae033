// DOS error numbers, as the door's file operations answer them.
#pragma once

namespace pc {

enum DosError : int {
  DosOk = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  InvalidDrive = 15,
  LockViolation = 33,    // another program holds the file locked
  FileAlreadyExists = 80,
  ReadPastEnd = 100,    // a short read of a fixed-size record
  DiskWriteFault = 101, // a full disk
  FileNotAssigned = 102,
  FileNotOpen = 103,
  FileNotOpenForInput = 104,
  FileNotOpenForOutput = 105,
  HardwareFailure = 162, // the disk failed (host EIO) or an unexpected host error
};

// The DOS error for a host errno (0 for 0; the table is in docs/dos-files.md).
int DosErrorFromErrno(int error);

}  // namespace pc
