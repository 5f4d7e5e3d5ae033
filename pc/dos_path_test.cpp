#include "pc/dos_path.h"

#include <unistd.h>

#include <filesystem>

#include "pc/dos_test_dir.h"

namespace pc {
namespace {

class DosPathTest : public DosDirTest {
 protected:
  void SetUp() override {
    DosDirTest::SetUp();
    std::filesystem::create_directories(Host("Area/Sub"));
    Put("Area/headers.dat", "");
    Put("file.txt", "");
    Put("X.DAT", "");
    Put("x.dat", "");
    std::filesystem::create_directory_symlink("Area", Host("Linked"));
    std::filesystem::create_symlink("none", Host("Dangling"));
    std::filesystem::create_symlink("file.txt", Host("FileLink"));
  }
  // The host path relative to Dir ("" for Dir itself), or the DOS error.
  std::string Resolve(std::string_view dosPath) {
    std::string host;
    if (int error = HostPath(dosPath, host)) return "error " + std::to_string(error);
    if (host == Dir) return "";
    if (host.rfind(Dir + "/", 0) != 0) return "outside: " + host;
    return host.substr(Dir.size() + 1);
  }
};

TEST_F(DosPathTest, MappedDriveMatchesNamesWhateverTheirCase) {
  struct Case {
    const char* Dos;
    const char* Host;
  } cases[] = {
      {"D:\\AREA\\HEADERS.DAT", "Area/headers.dat"},
      {"d:/area/Headers.Dat", "Area/headers.dat"},
      {"D:\\AREA\\\\HEADERS.DAT", "Area/headers.dat"},           // doubled separator
      {"D:\\\\AREA/\\HEADERS.DAT", "Area/headers.dat"},
      {"D:\\AREA\\.\\SUB\\..\\HEADERS.DAT", "Area/headers.dat"},
      {"D:AREA\\HEADERS.DAT", "Area/headers.dat"},               // relative to D:'s root
      {"D:\\AREA\\NEW.TXT", "Area/NEW.TXT"},                     // a new name keeps its case
      {"D:\\area\\sub\\", "Area/Sub"},
      {"D:\\", ""},
      {"D:", ""},
      {"D:\\X.DAT", "X.DAT"},                                    // the exact name first
      {"D:\\x.dat", "x.dat"},
      {"D:\\x.Dat", "X.DAT"},                                    // else the first in byte order
      {"D:\\MISSING\\X.DAT", "error 3"},
      {"D:\\FILE.TXT\\X", "error 3"},                            // a file is no directory
      {"D:\\AREA\\SUB\\NONE\\X", "error 3"},
      {"D:\\Area\\NONE\\..\\headers.dat", "error 3"},              // ".." climbs only from a name found
      {"D:\\Area\\Sub\\..\\headers.dat", "Area/headers.dat"},
      {"D:\\Area\\FILE.TXT\\..\\headers.dat", "error 3"},
      {"D:\\Linked\\headers.dat", "Linked/headers.dat"},              // a linked directory is followed
      {"D:\\LINKED\\HEADERS.DAT", "Linked/headers.dat"},
      {"D:\\Dangling\\X", "error 3"},
      {"D:\\FileLink\\X", "error 3"},
      {"D:\\Dangling", "Dangling"},                                     // a link is a name like any other
      {"D:\\..\\X", "error 3"},                                  // never above the root
      {"D:\\AREA\\..\\..\\X", "error 3"},
      {"E:\\X", "error 15"},
      {"e:X", "error 15"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.Dos), c.Host) << c.Dos;
}

// What the look-up learnt of the entry it found: its lstat, which shows a
// link as a link, only when it looked at that very name.
TEST_F(DosPathTest, TheEntryFoundIsKnownWhenItsOwnNameWasLookedAt) {
  struct Case {
    const char* Dos;
    bool Known, Exists;
    mode_t Type;
  } cases[] = {
      {"D:\\Area\\headers.dat", true, true, S_IFREG},
      {"D:\\AREA\\headers.dat", true, true, S_IFREG},    // the directory matched, the name as written
      {"D:\\Area\\HEADERS.DAT", false, false, 0},        // matched in a listing
      {"D:\\FileLink", true, true, S_IFLNK},
      {"D:\\Dangling", true, true, S_IFLNK},
      {"D:\\Area\\NEW.DAT", true, false, 0},
      {"D:\\AREA\\NEW.DAT", true, false, 0},
      {"D:\\Area\\Sub\\..", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dos);
    std::string host;
    HostEntry entry;
    ASSERT_EQ(HostPath(c.Dos, host, entry), 0);
    EXPECT_EQ(entry.Known, c.Known);
    EXPECT_EQ(entry.Exists, c.Exists);
    if (c.Exists) {
      EXPECT_EQ(entry.Info.st_mode & S_IFMT, c.Type);
    }
  }
}

TEST_F(DosPathTest, UnmappedCurrentDriveIsTheHostRoot) {
  // The same directory written with backslashes, so that the walk from "/" is tested with both
  // separators and with "C:" in front.
  std::string dosDir = Dir;
  for (char& c : dosDir)
    if (c == '/') c = '\\';
  EXPECT_EQ(Resolve(Dir + "/Area/headers.dat"), "Area/headers.dat");  // Linux paths as they are
  EXPECT_EQ(Resolve(Dir + "/AREA/HEADERS.DAT"), "Area/headers.dat");
  EXPECT_EQ(Resolve("C:" + dosDir + "\\AREA\\HEADERS.DAT"), "Area/headers.dat");
  EXPECT_EQ(Resolve(dosDir + "\\AREA\\HEADERS.DAT"), "Area/headers.dat");
}

TEST_F(DosPathTest, MappedCurrentDrive) {
  Boot(Dir, Dir);
  EXPECT_EQ(Resolve("C:\\AREA\\HEADERS.DAT"), "Area/headers.dat");
  EXPECT_EQ(Resolve("\\AREA\\HEADERS.DAT"), "Area/headers.dat");
  // With C: mapped, its root is Dir, and ".." has no saved parent to return to.
  EXPECT_EQ(Resolve("\\..\\X"), "error 3");
}

TEST_F(DosPathTest, RelativePathsStartAtTheHostCurrentDirectory) {
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Host("Area"));
  // Dir's own name, for a path that climbs out and comes back: from Area, "..\.." reaches Dir's
  // parent, and this name leads down into Dir again.
  std::string base = std::filesystem::path(Dir).filename();
  struct Case {
    std::string Dos;
    std::string Host;
  } cases[] = {
      {"HEADERS.DAT", "headers.dat"},
      {"C:HEADERS.DAT", "headers.dat"},                 // C:'s current directory
      {"SUB\\..\\HEADERS.DAT", "headers.dat"},
      {"..\\FILE.TXT", "../file.txt"},
      {"..\\..\\" + base + "\\FILE.TXT", "../../" + base + "/file.txt"},
      {"NOPE\\X", "error 3"},
      {"", "."},
  };
  for (const Case& c : cases) {
    std::string host;
    int error = HostPath(c.Dos, host);
    EXPECT_EQ(error ? "error " + std::to_string(error) : host, c.Host) << c.Dos;
  }
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace pc
