/*
 * Runs the door's start-up on a test machine with capture switched on and compares the file left
 * on the host with the expected bytes. StartCapturing does the set-up for each test, so an old
 * file has to be written before it is called. Whole texts are compared only after CloseCapture, as
 * the tail waits in the buffer until then.
 */
#include "session/capture.h"

#include <gtest/gtest.h>

#include "pc/testing/test_machine.h"
#include "session/door_startup.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "session/local_video.h"
#include "session/test_bbs.h"

namespace {

using namespace session_test;

std::string FileText(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = ReadHostFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A local caller with capture on at start-up.
void StartCapturing(BbsTree& bbs) {
  bbs.Door.CaptureOn = 1;
  bbs.Write();
  bbs.Boot({"1"});
  ASSERT_EQ(pc::testing::RunToEnd([] {
              InitLocalVideo();
              DoorInit();
            }),
            0);
}

TEST(Capture, StartUpCreatesTheNodesFile) {
  BbsTree bbs;
  StartCapturing(bbs);
  EXPECT_EQ(CaptureFileName(), "C:\\BBS\\CAP\\SXCAP1.CAP");
  WriteCapture("\x1B[1;33mHello\b\r\n");
  CloseCapture();
  EXPECT_EQ(FileText(bbs.CapturePath()), "\x1B[1;33mHello\b\r\n");
}

TEST(Capture, AppendsAfterTheOldTextLessItsEndOfFileMark) {
  // The old text is cut at the first mark within its last 128 bytes. In the last case the text is
  // 129 bytes long and the mark is its first byte, just outside them, so it stays.
  const std::pair<std::string, std::string> cases[] = {
      {"old text\x1A", "old text"},
      {"old\x1Amiddle\x1Atail", "old"},
      {std::string(200, 'a') + std::string(10, 'b'), std::string(200, 'a') + std::string(10, 'b')},
      {"\x1A" + std::string(128, 'c'), "\x1A" + std::string(128, 'c')},  // the mark lies before the last 128
  };
  for (const auto& [old, kept] : cases) {
    SCOPED_TRACE(old.size());
    BbsTree bbs;
    WriteHostFile(bbs.CapturePath(), old.data(), old.size());
    StartCapturing(bbs);
    WriteCapture("new");
    CloseCapture();
    EXPECT_EQ(FileText(bbs.CapturePath()), kept + "new");
  }
}

TEST(Capture, TextReachesTheDiskInBlocksOf128AndAtClose) {
  BbsTree bbs;
  StartCapturing(bbs);
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('0' + i % 10);
  WriteCapture(text);
  // The 200 characters put out one block of 128 and leave 72; 55 more make 127, still short, and
  // the y fills the second block.
  EXPECT_EQ(std::filesystem::file_size(bbs.CapturePath()), 128u);
  WriteCapture(std::string(55, 'x'));
  EXPECT_EQ(std::filesystem::file_size(bbs.CapturePath()), 128u);
  WriteCapture("y");
  EXPECT_EQ(std::filesystem::file_size(bbs.CapturePath()), 256u);
  CloseCapture();
  EXPECT_EQ(FileText(bbs.CapturePath()), text + std::string(55, 'x') + "y");
}

TEST(Capture, CloseAndReopenLosesNothing) {
  BbsTree bbs;
  StartCapturing(bbs);
  WriteCapture("first ");
  CloseCapture();
  WriteCapture("dropped while closed ");
  CloseCapture();
  OpenCapture();
  WriteCapture("second");
  CloseCapture();
  EXPECT_EQ(FileText(bbs.CapturePath()), "first second");
}

}  // namespace
