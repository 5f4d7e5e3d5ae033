/*
 * Provokes failures through the file services in a host test directory, then checks the error
 * returned, the number kept in the last failure and the sentence built from it.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "pc/dos_file.h"
#include "pc/dos_test_dir.h"

namespace pc {
namespace {

class DosFailureTest : public DosDirTest {};

// Each failed operation leaves the host path it was about and the host's
// reason, so a stop can name them.
TEST_F(DosFailureTest, TheLastFailureNamesTheHostFileAndTheReason) {
  std::filesystem::create_directories(Host("Area"));
  Put("Area/short.dat", "abc");
  Put("Area/locked.txt", "x");
  chmod(Host("Area/locked.txt").c_str(), 0444);
  // The expected paths use the host's own spelling where a name exists: SHORT.DAT is reported as
  // short.dat, while the missing NONE.DAT keeps the letters it was asked for with.
  struct Case {
    std::function<int()> Operation;
    int Error;
    std::string Description;
  } cases[] = {
      {[] { RecordFile f; return OpenRecordFile(f, "D:\\AREA\\NONE.DAT", 10); }, FileNotFound,
       "cannot open " + Host("Area/NONE.DAT") + ": No such file or directory"},
      {[] { TextFile f; return CreateText(f, "D:\\GONE\\X.MSG"); }, PathNotFound,
       "cannot open " + Host("GONE/X.MSG") + ": No such file or directory"},
      {[] { TextFile f; return CreateText(f, "D:\\AREA\\LOCKED.TXT"); }, AccessDenied,
       "cannot open " + Host("Area/locked.txt") + ": a directory or a read-only file"},
      {[] {
         RecordFile f;
         OpenRecordFile(f, "D:\\AREA\\SHORT.DAT", 10);
         char record[10];
         // The file holds 3 bytes and the record needs 10, so the read ends short. The error is
         // kept aside so that the file can be closed before it is returned.
         int error = ReadRecord(f, record);
         CloseRecordFile(f);
         return error;
       },
       ReadPastEnd, "cannot read " + Host("Area/short.dat") + ": the file ends inside a record"},
      {[] { return FileExists("D:\\AREA\\CONFIG.1") ? 0 : FileNotFound; }, FileNotFound,
       "cannot find " + Host("Area/CONFIG.1") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    // The operation has to run first, and both checks of the record must follow before the next
    // case overwrites it.
    EXPECT_EQ(c.Operation(), c.Error) << c.Description;
    EXPECT_EQ(LastFileFailure().DosError, c.Error);
    EXPECT_EQ(DescribeFileFailure(LastFileFailure()), c.Description);
  }
}

}  // namespace
}  // namespace pc
