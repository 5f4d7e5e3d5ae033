/*
 * Checks line reading, appending and buffered writing of DOS text files, using the host's view of
 * the same files. Reading and appending run through tables of contents and expected results, and a
 * failure names its case. The writing tests watch the host file size to tell buffered bytes from
 * written ones, and use a file size limit in place of a full disk. The remaining tests cover the
 * wrong direction, closed files and read-only files.
 */
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "pc/dos_file.h"
#include "pc/dos_test_dir.h"

namespace pc {
namespace {

using DosTextFileTest = DosDirTest;

TEST_F(DosTextFileTest, ReadsLinesAsDos) {
  const std::string a300(300, 'a');
  const std::string a255(255, 'a');
  // In the skipped-tail case the Ctrl-Z stands at offset 280, past the 255 characters kept, and
  // must still end the file, so "next" is not read. In the buffer case 127 letters and the CR fill
  // the 128 bytes, and the LF comes only with the next refill. The literal is split after \x1A
  // because the b that follows would be read as another hex digit.
  struct Case {
    const char* What;
    std::string Content;
    std::vector<std::string> Lines;
  } cases[] = {
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone LF is a character", "one\ntwo\r\n", {"one\ntwo"}},
      {"LF after a line end", "one\r\n\nx", {"one", "\nx"}},
      {"CR CR LF", "one\r\r\n", {"one", ""}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"Ctrl-Z mid-file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z at a line start", "one\r\n\x1Atwo", {"one"}},
      {"300 characters", a300 + "\r\nnext", {a255, "next"}},
      {"exactly 255", a255 + "\r\nnext", {a255, "next"}},
      {"Ctrl-Z in a skipped tail", a300.substr(0, 280) + "\x1A" "bbb\r\nnext", {a255}},
      {"CR LF across the buffer", std::string(127, 'b') + "\r\nnext", {std::string(127, 'b'), "next"}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Put("T.TXT", c.Content);
    TextFile f;
    ASSERT_EQ(OpenText(f, "D:\\t.txt"), 0);
    std::vector<std::string> lines;
    bool atEnd = false;
    // The bound makes a reader that never reaches the end fail the comparison instead of hanging;
    // no case has more than two lines.
    for (int guard = 0; guard < 10; ++guard) {
      ASSERT_EQ(TextAtEnd(f, atEnd), 0);
      if (atEnd) break;
      std::string line;
      ASSERT_EQ(ReadTextLine(f, line), 0);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.Lines);
    // Starts non-empty, so the check shows that the call clears it.
    std::string past = "x";
    EXPECT_EQ(ReadTextLine(f, past), 0);  // at the end: an empty line, no error
    EXPECT_EQ(past, "");
    EXPECT_EQ(TextAtEnd(f, atEnd), 0);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(CloseText(f), 0);
  }
}

TEST_F(DosTextFileTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  const std::string a300(300, 'a');
  // The case with two in the last 128 is 250 + 1 + 29 + 1 + 19 = 300 bytes long, so the search
  // starts at byte 172 and the cut falls at 250. In the case before it the file has 202 bytes and
  // the search starts at 74, so the Ctrl-Z at byte 1 stays.
  struct Case {
    const char* What;
    std::string Old;
    std::string After;
  } cases[] = {
      {"no Ctrl-Z", "old\r\n", "old\r\nNEW"},
      {"Ctrl-Z at the end", "old\x1A", "oldNEW"},
      {"first of two", "old\x1Amid\x1A" "end", "oldNEW"},
      {"earlier than the last 128", "x\x1A" + std::string(200, 'b'), "x\x1A" + std::string(200, 'b') + "NEW"},
      {"two in the last 128", a300.substr(0, 250) + "\x1A" + std::string(29, 'c') + "\x1A" + std::string(19, 'd'),
       a300.substr(0, 250) + "NEW"},
      {"empty file", "", "NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Put("CAP.CAP", c.Old);
    TextFile f;
    ASSERT_EQ(AppendText(f, "D:\\CAP.CAP"), 0);
    ASSERT_EQ(WriteText(f, "NEW"), 0);
    ASSERT_EQ(CloseText(f), 0);
    EXPECT_EQ(Get("CAP.CAP"), c.After);
  }
  TextFile f;
  EXPECT_EQ(AppendText(f, "D:\\NONE.CAP"), FileNotFound);
  EXPECT_FALSE(Exists("NONE.CAP"));
}

TEST_F(DosTextFileTest, WritesReachTheDiskEach128BytesAndAtClose) {
  // Asks the host for the size, so bytes still in the buffer do not count.
  auto onDisk = [&] {
    struct stat st {};
    stat(Host("OUT.TXT").c_str(), &st);
    return st.st_size;
  };
  Put("OUT.TXT", "old contents");
  TextFile f;
  ASSERT_EQ(CreateText(f, "D:\\OUT.TXT"), 0);
  // The old contents go at the open, before anything is written.
  EXPECT_EQ(onDisk(), 0);
  std::string text;
  for (int i = 0; i < 256; ++i) text += static_cast<char>('A' + i % 26);
  // Of 200 characters 128 go out and 72 wait. The next 50 make 122, which still fits, and 6 more
  // make 128 and send the second block.
  ASSERT_EQ(WriteText(f, std::string_view(text).substr(0, 200)), 0);
  EXPECT_EQ(onDisk(), 128);
  ASSERT_EQ(WriteText(f, std::string_view(text).substr(200, 50)), 0);
  EXPECT_EQ(onDisk(), 128);
  ASSERT_EQ(WriteText(f, std::string_view(text).substr(250, 6)), 0);  // fills it exactly
  EXPECT_EQ(onDisk(), 256);
  ASSERT_EQ(WriteText(f, "tail\r\n"), 0);
  EXPECT_EQ(onDisk(), 256);
  ASSERT_EQ(CloseText(f), 0);
  EXPECT_EQ(Get("OUT.TXT"), text + "tail\r\n");
}

TEST_F(DosTextFileTest, FullDiskGives101WhenTheBufferGoesOut) {
  TextFile f;
  FileSizeLimit limit(10);
  ASSERT_EQ(CreateText(f, "D:\\FULL1.TXT"), 0);
  EXPECT_EQ(WriteText(f, std::string(100, 'x')), 0);  // still in the buffer
  // The 100 characters meet the limit only now, and the handle must be given up in spite of the
  // error.
  EXPECT_EQ(CloseText(f), DiskWriteFault);
  EXPECT_EQ(f.Handle, -1);

  ASSERT_EQ(CreateText(f, "D:\\FULL2.TXT"), 0);
  // 200 characters fill the buffer, so the write itself meets the limit. The failed flush leaves
  // nothing buffered, and the close succeeds.
  EXPECT_EQ(WriteText(f, std::string(200, 'x')), DiskWriteFault);
  EXPECT_EQ(CloseText(f), 0);
}

TEST_F(DosTextFileTest, WrongDirectionAndClosedFiles) {
  Put("IN.TXT", "line\r\n");
  TextFile input, output, closed, never;
  ASSERT_EQ(OpenText(input, "D:\\IN.TXT"), 0);
  ASSERT_EQ(CreateText(output, "D:\\OUT.TXT"), 0);
  ASSERT_EQ(CreateText(closed, "D:\\GONE.TXT"), 0);
  ASSERT_EQ(CloseText(closed), 0);
  std::string line;
  bool atEnd;
  EXPECT_EQ(WriteText(input, "x"), FileNotOpenForOutput);
  EXPECT_EQ(ReadTextLine(output, line), FileNotOpenForInput);
  EXPECT_EQ(TextAtEnd(output, atEnd), FileNotOpenForInput);
  // A file that was opened and closed must answer just like one never opened.
  for (TextFile* f : {&closed, &never}) {
    EXPECT_EQ(ReadTextLine(*f, line), FileNotOpen);
    EXPECT_EQ(TextAtEnd(*f, atEnd), FileNotOpen);
    EXPECT_EQ(WriteText(*f, "x"), FileNotOpen);
    EXPECT_EQ(CloseText(*f), FileNotOpen);
  }
  EXPECT_EQ(CloseText(input), 0);
  EXPECT_EQ(CloseText(output), 0);
}

TEST_F(DosTextFileTest, ReadOnlyFileIsReadButNotWritten) {
  // An append that got as far as the cut would remove this Ctrl-Z, so finding it afterwards shows
  // the file was left alone.
  Put("RO.TXT", "keep\x1A");
  chmod(Host("RO.TXT").c_str(), 0444);
  TextFile f;
  EXPECT_EQ(CreateText(f, "D:\\RO.TXT"), AccessDenied);
  EXPECT_EQ(AppendText(f, "D:\\RO.TXT"), AccessDenied);
  EXPECT_EQ(Get("RO.TXT"), "keep\x1A");
  ASSERT_EQ(OpenText(f, "D:\\RO.TXT"), 0);
  std::string line;
  EXPECT_EQ(ReadTextLine(f, line), 0);
  EXPECT_EQ(line, "keep");
  EXPECT_EQ(CloseText(f), 0);
}

}  // namespace
}  // namespace pc
