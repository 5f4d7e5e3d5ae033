#include "session/drop_files.h"

#include <cstring>

#include "pc/dos_file.h"
#include "pc/program.h"

NodeConfigRecord NodeConfig;
DoorInfoRecord DoorInfo;

namespace {

// Opens the file, reads its first record into `record`, closes it; every
// failure, a short first record included, is the I/O-error stop.
void ReadFirstRecord(const std::string& path, void* record, uint32_t size, uint8_t mode) {
  pc::RecordFile f;
  pc::IoCheck(pc::OpenRecordFile(f, path, size, mode));
  pc::IoCheck(pc::ReadRecord(f, record));
  pc::IoCheck(pc::CloseRecordFile(f));
}

}  // namespace

void ReadNodeConfig(const std::string& path) {
  std::memset(&NodeConfig, 0, sizeof NodeConfig);
  ReadFirstRecord(path, &NodeConfig, sizeof NodeConfig, pc::OpenReadWriteDenyNone);
}

void ReadDoorInfo(const std::string& path) {
  ReadFirstRecord(path, &DoorInfo, sizeof DoorInfo, pc::OpenReadWrite);
}

// Written through a temporary file that replaces the old one only when
// complete, so a failure never leaves the BBS a truncated door file. The
// close comes before the stop even after a failed write: it removes the
// temporary file.
void WriteDoorInfo(const std::string& path) {
  pc::RecordFile f;
  pc::IoCheck(pc::CreateRecordFileSafely(f, path, sizeof DoorInfo));
  int written = pc::WriteRecord(f, &DoorInfo);
  int closed = pc::CloseRecordFile(f);
  pc::IoCheck(written ? written : closed);
}
