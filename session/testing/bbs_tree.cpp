// The fixture's tree, its records made by the one record builder.
#include "session/testing/bbs_tree.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "pc/testing/test_machine.h"
#include "session/node_records.h"

namespace bbs_testing {
namespace {

// Creates no directories, so the constructor or WriteAll must have made them. Truncating leaves a
// file of exactly size bytes, even over a longer older one.
void WriteBytes(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

BbsTree::BbsTree(TreeNames names) : Names(names) {
  const bool driveC = names == TreeNames::DriveC;
  BbsDir = driveC ? Root / "BBS" : Root;
  System = driveC ? "C:\\BBS" : Root.string();
  // With host paths, door files and captures share the root, which DoorPath and CapturePath must
  // match.
  NodePaths paths = driveC ? NodePaths{"C:\\BBS\\DOORS", "C:\\BBS\\CAP", "C:\\BBS\\MSGS"}
                           : NodePaths{System, System, System + "\\MSGS"};
  NodeRecords records = DemoBbsRecords(DemoCaller(), paths);
  Config = records.Config;
  Door = records.Door;
  OrderConfig = records.OrderConfig;
  Door.StatusLineOn = 0;
  std::filesystem::create_directories(BbsDir);
  // DATA and MSGS are left to WriteAll; a test that calls only Write has neither.
  if (driveC) {
    std::filesystem::create_directories(BbsDir / "DOORS");
    std::filesystem::create_directories(BbsDir / "CAP");
  }
}

// Node is read at each call, so changing it after construction renames the files: "1" gives
// CONFIG.1 and SXCAP1.CAP.
std::filesystem::path BbsTree::ConfigPath() const { return BbsDir / ("CONFIG." + Node); }

std::filesystem::path BbsTree::DoorPath() const {
  return (Names == TreeNames::DriveC ? BbsDir / "DOORS" : BbsDir) / ("SXDOOR." + Node);
}

std::filesystem::path BbsTree::CapturePath() const {
  return (Names == TreeNames::DriveC ? BbsDir / "CAP" : BbsDir) / ("SXCAP" + Node + ".CAP");
}

// Writes the records as they stand now, so a test changes Config or Door before calling this.
void BbsTree::Write() const {
  WriteBytes(ConfigPath(), &Config, sizeof Config);
  WriteBytes(DoorPath(), &Door, sizeof Door);
}

void BbsTree::WriteAll() const {
  std::filesystem::create_directories(BbsDir / "DATA");
  std::filesystem::create_directories(BbsDir / "MSGS");
  WriteBytes(BbsDir / "DATA" / ("SXDOOR." + Node), &Door, sizeof Door);
  WriteBytes(BbsDir / "ZUZEZEZU.CFG", OrderConfig.data(), OrderConfig.size());
  Write();  // the door file where the records say
}

void BbsTree::Boot(std::vector<std::string> arguments, std::vector<std::string> environment,
                   pc::MachineConfig config) const {
  // Index 2 is drive C, counting from A as 0.
  if (Names == TreeNames::DriveC) config.DriveRoot[2] = Root.string();
  config.Arguments = std::move(arguments);
  // An empty list means the default, so a test cannot ask for no environment at all. Arguments and
  // environment already in config are replaced.
  config.Environment = environment.empty() ? std::vector<std::string>{"SYSTEM=" + System} : std::move(environment);
  // The current directory belongs to the whole process. Going on in the wrong one would make
  // relative names miss the tree, so failure stops the run.
  if (::chdir(BbsDir.c_str()) != 0) std::abort();
  pc::testing::BootTestMachine(config);
}

}  // namespace bbs_testing
