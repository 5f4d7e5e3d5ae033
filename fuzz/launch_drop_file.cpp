// Fuzzes the launcher's drop-file readers: the first byte picks the file's
// name (each kind's own, a DORINFO of another node, or one that leaves the
// kind to the content), the rest is the file.
#include "fuzz/fuzz_door.h"
#include "launch/drop_file.h"

namespace {

constexpr const char* Names[] = {"DOOR32.SYS",   "/bbs/node1/door.sys", "DORINFO1.DEF",
                                 "dorinfo7.def", "DORINFO.DEF",         "/bbs/drop.txt"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  launch::DropFile file;
  std::string error;
  const std::string_view name = Names[data[0] % std::size(Names)];
  if (!launch::ReadDropFile(name, fuzz::Text(data + 1, size - 1), file, error)) {
    fuzz::Require(!error.empty());
    return 0;
  }
  // What a file that reads promises the launcher.
  fuzz::Require(file.Node >= 1 && file.Node <= 255);
  fuzz::Require(file.SecurityLevel >= 0 && file.SecurityLevel <= 255);
  fuzz::Require(file.SecondsLeft >= 0 && file.BaudRate > 0);
  fuzz::Require(file.ComPort >= 0 && file.ComPort <= 8);
  fuzz::Require(!file.RealName.empty() && !file.Alias.empty());
  return 0;
}
