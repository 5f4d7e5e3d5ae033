#include "session/drop_files.h"

#include <cstring>

#include "pc/dos_file.h"
#include "pc/program.h"

NodeConfigRecord NodeConfig;
DoorInfoRecord DoorInfo;

namespace {

// Opens the file, reads its first record into `record`, closes it; answers
// the first DOS error, a short first record included. Every open goes
// through the DOS layer's, which never blocks and takes regular files only.
int ReadFirstRecord(const std::string& path, void* record, uint32_t size, uint8_t mode) {
  pc::RecordFile f;
  if (int error = pc::OpenRecordFile(f, path, size, mode)) return error;
  int error = pc::ReadRecord(f, record);
  int closed = pc::CloseRecordFile(f);
  return error ? error : closed;
}

}  // namespace

std::string NodeConfigPath(std::string systemPath, int32_t node) {
  while (!systemPath.empty() && systemPath.back() == '\\') systemPath.pop_back();
  return systemPath + "\\CONFIG." + IntToText(node);
}

std::string DoorInfoPath(const std::string& doorFileDirectory, int32_t node) {
  return doorFileDirectory + "\\SXDOOR." + IntToText(node);
}

int ReadNodeConfigInto(const std::string& path, NodeConfigRecord& record) {
  std::memset(&record, 0, sizeof record);
  return ReadFirstRecord(path, &record, sizeof record, pc::OpenReadWriteDenyNone);
}

int ReadDoorInfoInto(const std::string& path, DoorInfoRecord& record) {
  return ReadFirstRecord(path, &record, sizeof record, pc::OpenReadWrite);
}

void ReadNodeConfig(const std::string& path) { pc::IoCheck(ReadNodeConfigInto(path, NodeConfig)); }

void ReadDoorInfo(const std::string& path) { pc::IoCheck(ReadDoorInfoInto(path, DoorInfo)); }

// Written back whole through the DOS layer's write-back, which never leaves
// the BBS a truncated door file.
void WriteDoorInfo(const std::string& path) {
  pc::IoCheck(pc::WriteWholeFile(path, {reinterpret_cast<const char*>(&DoorInfo), sizeof DoorInfo}));
}
