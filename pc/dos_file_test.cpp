#include "pc/dos_file.h"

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
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.Path), c.Exists) << c.Path;
}

TEST_F(DosFileTest, OpeningAnswersDosErrors) {
  RecordFile r;
  TextFile t;
  using Open = std::function<int(std::string_view)>;
  struct Opener {
    const char* Name;
    Open Call;
    int MissingFile;  // each of them also gives 3, 5 and 15 below
  } openers[] = {
      {"Reset", [&](std::string_view p) { return OpenRecordFile(r, p, 4); }, FileNotFound},
      {"Reset 42h", [&](std::string_view p) { return OpenRecordFile(r, p, 4, OpenReadWriteDenyNone); },
       FileNotFound},
      {"Rewrite", [&](std::string_view p) { return CreateRecordFile(r, p, 4); }, DosOk},
      {"safe Rewrite", [&](std::string_view p) { return CreateRecordFileSafely(r, p, 4); }, DosOk},
      {"open or create", [&](std::string_view p) { return OpenOrCreateRecordFile(r, p, 4); }, DosOk},
      {"text Reset", [&](std::string_view p) { return OpenText(t, p); }, FileNotFound},
      {"text Rewrite", [&](std::string_view p) { return CreateText(t, p); }, DosOk},
      {"Append", [&](std::string_view p) { return AppendText(t, p); }, FileNotFound},
  };
  for (const Opener& o : openers) {
    SCOPED_TRACE(o.Name);
    EXPECT_EQ(o.Call("D:\\AREA\\NEW.DAT"), o.MissingFile);
    EXPECT_EQ(o.Call("D:\\NOWHERE\\NEW.DAT"), PathNotFound);
    EXPECT_EQ(o.Call("D:\\AREA\\HEADERS.DAT\\NEW.DAT"), PathNotFound);
    EXPECT_EQ(o.Call("D:\\AREA"), AccessDenied);
    EXPECT_EQ(o.Call("Q:\\AREA\\NEW.DAT"), InvalidDrive);
    if (r.Handle >= 0) {
      EXPECT_EQ(CloseRecordFile(r), 0);
    }
    if (t.Handle >= 0) {
      EXPECT_EQ(CloseText(t), 0);
    }
    std::filesystem::remove(Host("Area/NEW.DAT"));
  }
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
  ASSERT_EQ(CreateRecordFileSafely(r, "D:\\B.DAT", 4), 0);
  ASSERT_EQ(WriteRecord(r, "BBBB"), 0);
  ASSERT_EQ(OpenRecordFile(r, "D:\\B.DAT", 4), 0);  // the rewrite was committed first
  int32_t count = 0;
  EXPECT_EQ(RecordCount(r, count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(CloseRecordFile(r), 0);
}

}  // namespace
}  // namespace pc
