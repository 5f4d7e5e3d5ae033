/*
 * Checks how typed and text files are opened: which DOS error an opener answers, how names are
 * matched on the host, and what happens when a variable that still holds a file is opened again.
 * The fixture makes one empty file in a host directory, and a table of openers keyed by name lets
 * one test body run over several ways in. Those openers share the fixture's one record file and
 * one text file, so a test closes what is open before it looks at the contents. Files are planted
 * and read back from the host side.
 */
#include "pc/dos_file.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "pc/dos_test_dir.h"

namespace pc {
namespace {

class DosFileTest : public DosDirTest {
 protected:
  void SetUp() override {
    DosDirTest::SetUp();
    std::filesystem::create_directories(Host("Area"));
    Put("Area/headers.dat", "");
  }

  // Each way a file is opened, on `R` or `T`, by name.
  using Open = std::function<int(std::string_view)>;
  // Returns a copy of the matching lambda, which stays bound to this fixture's R and T. An unknown
  // name records a failure and gives an empty function, and calling that throws
  // std::bad_function_call, so a misspelt name cannot pass unnoticed.
  Open Opener(std::string_view name) {
    const std::pair<const char*, Open> openers[] = {
        {"open", [this](std::string_view p) { return OpenRecordFile(R, p, 4); }},
        {"open 42h", [this](std::string_view p) { return OpenRecordFile(R, p, 4, OpenReadWriteDenyNone); }},
        {"create", [this](std::string_view p) { return CreateRecordFile(R, p, 4); }},
        {"open or create", [this](std::string_view p) { return OpenOrCreateRecordFile(R, p, 4); }},
        {"text open", [this](std::string_view p) { return OpenText(T, p); }},
        {"text create", [this](std::string_view p) { return CreateText(T, p); }},
        {"text append", [this](std::string_view p) { return AppendText(T, p); }},
    };
    for (const auto& [known, open] : openers)
      if (name == known) return open;
    ADD_FAILURE() << "no opener " << name;
    return {};
  }
  // Either variable may be closed by now: OpenWith closes the file R held before it tries a new
  // path, so a failed open leaves R.Handle at -1, and closing it again would answer FileNotOpen.
  void CloseWhatIsOpen() {
    if (R.Handle >= 0) {
      EXPECT_EQ(CloseRecordFile(R), 0);
    }
    if (T.Handle >= 0) {
      EXPECT_EQ(CloseText(T), 0);
    }
  }
  RecordFile R;
  TextFile T;
};

TEST_F(DosFileTest, FileExistsFindsOnlyThatFile) {
  struct Case {
    const char* Path;
    bool Exists;
  } cases[] = {
      {"D:\\AREA\\HEADERS.DAT", true}, {"d:/area/headers.dat", true},
      {"D:\\AREA", false},             {"D:\\AREA\\", false},
      {"D:\\AREA\\HEADERS.DA", false}, {"D:\\AREA\\HEADERS.DAT\\X", false},
      {"D:\\NONE\\HEADERS.DAT", false}, {"E:\\AREA\\HEADERS.DAT", false},
  };
  // A directory does not count as a file, and a bad path or an unmapped drive gives a plain false.
  // HEADERS.DA is the start of a real name, so a match on a prefix would show here.
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.Path), c.Exists) << c.Path;
}

TEST_F(DosFileTest, OpeningAnswersDosErrors) {
  const struct {
    const char* Name;
    int MissingFile;  // each of them also gives 3, 5 and 15 below
  } openers[] = {
      {"open", FileNotFound},       {"open 42h", FileNotFound},    {"create", DosOk},
      {"open or create", DosOk},    {"text open", FileNotFound},   {"text create", DosOk},
      {"text append", FileNotFound},
  };
  for (const auto& o : openers) {
    SCOPED_TRACE(o.Name);
    const Open open = Opener(o.Name);
    EXPECT_EQ(open("D:\\AREA\\NEW.DAT"), o.MissingFile);
    EXPECT_EQ(open("D:\\NOWHERE\\NEW.DAT"), PathNotFound);
    // A file in the middle of the path makes it a missing path, not a missing file: HostPath stops
    // at a component that is no directory.
    EXPECT_EQ(open("D:\\AREA\\HEADERS.DAT\\NEW.DAT"), PathNotFound);
    EXPECT_EQ(open("D:\\AREA"), AccessDenied);
    EXPECT_EQ(open("Q:\\AREA\\NEW.DAT"), InvalidDrive);
    CloseWhatIsOpen();
    // Left in place, the file a creating opener made would let the next one, such as "text open"
    // after "open or create", answer 0 where FileNotFound is expected.
    std::filesystem::remove(Host("Area/NEW.DAT"));
  }
}

// Every opener finds the file whatever the case its names are written in,
// and through a linked directory, and makes no second file beside it.
TEST_F(DosFileTest, OpenersFindTheFileWhateverTheCase) {
  // The link's target is relative to the directory that holds the link, so it means the Area
  // beside it.
  std::filesystem::create_directory_symlink("Area", Host("Linked"));
  const struct {
    const char* Name;
    bool Empties;
  } openers[] = {
      {"open", false},      {"open or create", false}, {"create", true},
      {"text open", false}, {"text create", true},     {"text append", false},
  };
  for (const auto& o : openers) {
    for (const char* path : {"D:\\Area\\HEADERS.DAT", "D:\\area\\headers.dat", "D:\\LINKED\\Headers.Dat",
                             "D:\\Linked\\headers.dat"}) {
      SCOPED_TRACE(std::string(o.Name) + " " + path);
      // Written afresh for each path, since the emptying openers leave nothing of it for the next
      // round.
      Put("Area/headers.dat", "OLD!");
      ASSERT_EQ(Opener(o.Name)(path), 0);
      CloseWhatIsOpen();
      // Host names differ by case, so a file made as HEADERS.DAT beside headers.dat would give 2
      // here.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("Area")), {}), 1);
      EXPECT_EQ(Get("Area/headers.dat"), o.Empties ? "" : "OLD!");
    }
  }
}

// Nothing but a regular file is opened, and none of them blocks or streams
// for ever: a FIFO without a writer (or reader), a device behind a link, a
// socket all give 5 at once, as a directory does.
TEST_F(DosFileTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkfifo(Host("FIFO.CFG").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", Host("ZERO.CFG"));
  std::filesystem::create_symlink("/dev/null", Host("NULL.CFG"));
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Host("SOCK.CFG").c_str());
  // It is bind that makes the SOCK.CFG entry in the directory; socket alone leaves no name there.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  RecordFile r;
  TextFile t;
  for (const char* path : {"D:\\FIFO.CFG", "D:\\ZERO.CFG", "D:\\NULL.CFG", "D:\\SOCK.CFG"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OpenText(t, path), AccessDenied);
    EXPECT_EQ(CreateText(t, path), AccessDenied);
    EXPECT_EQ(AppendText(t, path), AccessDenied);
    // The low three bits of 0x40 are 0, so AccessFlags asks for O_RDONLY. A plain blocking open of
    // that kind would hang on a FIFO that has no writer.
    EXPECT_EQ(OpenRecordFile(r, path, 4, 0x40), AccessDenied);
    EXPECT_EQ(OpenRecordFile(r, path, 4), AccessDenied);
    EXPECT_EQ(OpenOrCreateRecordFile(r, path, 4), AccessDenied);
    EXPECT_EQ(CreateRecordFile(r, path, 4), AccessDenied);
    EXPECT_EQ(WriteWholeFile(path, "new"), AccessDenied);
    EXPECT_FALSE(FileExists(path));
  }
  EXPECT_EQ(t.Handle, -1);
  EXPECT_EQ(r.Handle, -1);
  close(sock);
}

TEST_F(DosFileTest, OpeningAnOpenFileClosesItFirst) {
  TextFile t;
  ASSERT_EQ(CreateText(t, "D:\\A.TXT"), 0);
  ASSERT_EQ(WriteText(t, "pending"), 0);
  ASSERT_EQ(OpenText(t, "D:\\A.TXT"), 0);  // the pending text went out on the way
  std::string line;
  EXPECT_EQ(ReadTextLine(t, line), 0);
  EXPECT_EQ(line, "pending");
  EXPECT_EQ(CloseText(t), 0);

  RecordFile r;
  ASSERT_EQ(CreateRecordFile(r, "D:\\B.DAT", 4), 0);
  ASSERT_EQ(WriteRecord(r, "BBBB"), 0);
  // The variable is reused without a close. OpenWith closes the old descriptor first; otherwise
  // its number would be overwritten and the descriptor lost.
  ASSERT_EQ(OpenRecordFile(r, "D:\\B.DAT", 4), 0);
  int32_t count = 0;
  EXPECT_EQ(RecordCount(r, count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(CloseRecordFile(r), 0);
}

}  // namespace
}  // namespace pc
