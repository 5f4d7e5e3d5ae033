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

// Written back whole through the DOS layer's write-back, which never leaves
// the BBS a truncated door file.
void WriteDoorInfo(const std::string& path) {
  pc::IoCheck(pc::WriteWholeFile(path, {reinterpret_cast<const char*>(&DoorInfo), sizeof DoorInfo}));
}
