#include "app/message_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "app/order_config.h"
#include "app/order_entry.h"
#include "app/test_bbs.h"
#include "pc/dos_file.h"
#include "pc/log.h"
#include "session/door_startup.h"
#include "session/door_state.h"

// A free function has no fixture to write to, so the events land in this global, which SetUp
// empties for each test.
std::vector<std::string> Logged;
// The view is copied into a string of its own, so it outlives the logger's buffer.
void KeepEvent(std::string_view event) { Logged.emplace_back(event); }

class MessageWriterTest : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    Boot();
    OrderConfig.ConfPath = Dir + "\\MSGS";
    CallerInfo.UserName.Assign("Jo Caller");
    CallerInfo.DateText.Assign("12/22/26");
    CallerInfo.TimeText.Assign("20:15");
    NodeNumber = 1;
    DoorInfo.LocalLogin = 1;  // no caller's line: what the caller is told shows on the console
    Logged.clear();
    pc::LogSink = KeepEvent;
  }
  void TearDown() override {
    pc::LogSink = nullptr;
    BbsTest::TearDown();
  }
  // The kept pairs in a directory: each name without its extension.
  std::set<std::string> KeptStems(const std::string& dir) {
    std::set<std::string> stems;
    if (!std::filesystem::exists(dir)) return stems;
    for (auto& entry : std::filesystem::directory_iterator(dir)) stems.insert(entry.path().stem().string());
    return stems;
  }
  std::string Headers() { return ReadFile("MSGS/HEADERS.DAT"); }
  MessageHeader HeaderAt(int record) {
    MessageHeader h;
    std::memcpy(&h, Headers().data() + record * 150, 150);
    return h;
  }
};

TEST_F(MessageWriterTest, FirstOrderCreatesTheAreaFilesByteForByte) {
  Description[1] = "A dragon";
  Description[2] = "in @X0Cred";
  WriteMessage("Tessarin");

  std::string expected(150, '\0');
  // Writes a length byte and then the characters. Names and subject take 31 bytes each (0, 31,
  // 62), date and status 25 each (93, 118), which puts the number at 143 and the flags at 147 to
  // 149.
  auto put = [&](int offset, const std::string& text) {
    expected[offset] = static_cast<char>(text.size());
    expected.replace(offset + 1, text.size(), text);
  };
  put(0, "Tessarin");
  put(31, "Jo Caller");
  put(62, "ASCII Request");
  put(93, "12/22/26 20:15");
  put(118, "No");
  // The number is little-endian: its low byte holds 1 and the next three stay zero.
  expected[143] = 1;
  expected[147] = '*';
  expected[148] = ' ';
  expected[149] = ' ';
  EXPECT_EQ(Headers(), expected);
  EXPECT_EQ(ReadFile("MSGS/00000001.msg"),
            "@X03Tessarin @X07by @X09Halvek@X01/@X09ZUNT!@X07\r\n"
            "\r\n"
            "Jo Caller Have an @X03ASCII Request@X07 for you!\r\n" +
                std::string(59, '-') +
                "\r\n"
                "\r\n"
                "A dragon\r\n"
                "in @X0Cred\r\n"
                "\r\n\r\n\r\n"
                "\r\n"
                "\r\n");
}

TEST_F(MessageWriterTest, NumbersComeFromTheRecordCountAndNameTheTextFile) {
  struct Case {
    int32_t number;
    const char* name;
  } cases[] = {{1, "00000001.msg"},   {9, "00000009.msg"},   {10, "00000010.msg"},  {99, "00000099.msg"},
               {100, "00000100.msg"}, {999, "00000999.msg"}, {1000, "00001000.msg"}, {1001, "00001001.msg"},
               {9999, "00009999.msg"}, {10000, "00010000.msg"}};
  for (const Case& c : cases) EXPECT_EQ(MessageFileName(c.number), c.name);

  // Six whole records and a 100-byte piece: the new header overwrites the piece.
  WriteFile("MSGS/HEADERS.DAT", std::string(1000, 'z'));
  WriteMessage("Quillon");
  // 1000 bytes hold six whole records, up to byte 900; the seventh header goes there and ends at
  // 1050.
  EXPECT_EQ(Headers().size(), 1050u);
  EXPECT_EQ(int32_t{HeaderAt(6).MsgNumber}, 7);
  EXPECT_TRUE(FileExistsHere("MSGS/00000007.msg"));
}

TEST_F(MessageWriterTest, AnOrderToAllFiveGivesFiveConsecutiveMessages) {
  WriteFile("MSGS/HEADERS.DAT", std::string(41 * 150, 'h'));
  // Index 0 is a filler, so that k runs from 1 to 5 as in Recipient.
  const char* names[] = {"", "One", "Two", "Three", "Four", ""};
  for (int k = 1; k <= 5; ++k) OrderConfig.Recipient[k] = names[k];
  Choice = "6";
  FileOrder();
  for (int k = 1; k <= 5; ++k) {
    // With 41 headers already there, k = 1 is record 41 and message 42, and k = 5 is message 46.
    MessageHeader h = HeaderAt(40 + k);
    EXPECT_EQ(int32_t{h.MsgNumber}, 41 + k);
    EXPECT_EQ(h.ToName.Text(), names[k]);
    // The text names the caller but not the recipient, so all five files are equal.
    EXPECT_EQ(ReadFile("MSGS/000000" + std::to_string(41 + k) + ".msg"), ReadFile("MSGS/00000042.msg"));
  }
}

TEST_F(MessageWriterTest, LongDateAndTimeAreCutTo24) {
  CallerInfo.TimeText.Assign(std::string(20, 't'));
  WriteMessage("X");
  // The date and the blank take 9 of the 24 characters, which leaves room for 15 of the 20.
  EXPECT_EQ(HeaderAt(0).DateTime.Text(), "12/22/26 " + std::string(15, 't'));
}

TEST_F(MessageWriterTest, AHeaderWhoseTextCannotBeWrittenIsTakenBackOut) {
  WriteMessage("First");
  ::mkdir((Dir + "/MSGS/00000002.msg").c_str(), 0755);  // the text file cannot be created
  int code = pc::testing::RunToEnd([] { WriteMessage("Second"); });
  EXPECT_EQ(code, 5);
  // The text is written before its header, so the blocked text ends the filing with HEADERS.DAT
  // still at one record.
  EXPECT_EQ(Headers().size(), 150u);
}

TEST_F(MessageWriterTest, AMissingAreaIsTheIoErrorStop) {
  OrderConfig.ConfPath = Dir + "\\NOWHERE";
  EXPECT_EQ(pc::testing::RunToEnd([] { WriteMessage("X"); }), 3);
}

// Whatever stops the filing, the order is kept whole as a header and text
// pair, the log names it, and the I/O-error stop follows; the area is left
// as it was.
TEST_F(MessageWriterTest, AnOrderThatCannotBeFiledIsKeptUnfiled) {
  Description[1] = "A red dragon";
  WriteMessage("First");
  const std::string filedText = ReadFile("MSGS/00000001.msg");
  // The expected header is made from a filed one: only the recipient differs, and the number is 0
  // because it is cleared before the order is kept.
  MessageHeader filedHeader = HeaderAt(0);
  filedHeader.ToName.Assign("Second");
  filedHeader.MsgNumber = 0;
  // The cases fail at three successive steps: opening HEADERS.DAT, putting the text in place, and
  // appending the header.
  struct Case {
    const char* Name;
    std::string Area;
    std::string UnfiledVariable;  // "": unset
    int Error;
  } cases[] = {
      {"missing area", Dir + "\\NOWHERE", "", 3},
      {"text blocked", Dir + "\\MSGS", Dir + "/KEPT", 5},
      {"full disk", Dir + "\\MSGS", "", 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MoreEnvironment.clear();
    if (!c.UnfiledVariable.empty()) MoreEnvironment.push_back("QUORLA_UNFILED_DIR=" + c.UnfiledVariable);
    Boot();
    OrderConfig.ConfPath = c.Area;
    // Clears the directory left by the blocked case, since the full-disk case must get its text
    // written to reach the header.
    std::filesystem::remove_all(Dir + "/MSGS/00000002.msg");
    // A file cannot be renamed over a directory, not even by root.
    if (c.Error == 5) ::mkdir((Dir + "/MSGS/00000002.msg").c_str(), 0755);
    const std::string headersBefore = Headers();
    const std::string keptDir = c.UnfiledVariable.empty() ? Dir + "/UNFILED" : c.UnfiledVariable;
    // Two cases share the default UNFILED directory, so only the stems added by this case are
    // checked.
    const std::set<std::string> before = KeptStems(keptDir);
    Logged.clear();
    int code;
    if (c.Error == 101) {
      // Past HEADERS.DAT's size: the text fits, the header does not.
      rlimit saved, limit;
      getrlimit(RLIMIT_FSIZE, &saved);
      // With one header on file the limit is 250 bytes, while the second would end at 300. The
      // write can get at most 100 bytes in, and these must be cut back out.
      limit = {static_cast<rlim_t>(headersBefore.size() + 100), saved.rlim_max};
      // The signal's default action would kill the test; ignored, the write returns an error
      // instead.
      auto oldHandler = signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &limit);
      code = pc::testing::RunToEnd([] { WriteMessage("Second"); });
      // The limit and the signal setting hold for the whole process, so both are put back before
      // anything else is written.
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, oldHandler);
    } else {
      code = pc::testing::RunToEnd([] { WriteMessage("Second"); });
    }
    EXPECT_EQ(code, c.Error);
    EXPECT_EQ(Headers(), headersBefore);
    // The stop names what failed, not the kept files made after it.
    EXPECT_EQ(pc::LastFileFailure().DosError, c.Error);
    EXPECT_EQ(pc::LastFileFailure().HostPath.find("unfiled-"), std::string::npos) << pc::LastFileFailure().HostPath;

    std::set<std::string> added;
    for (const std::string& stem : KeptStems(keptDir))
      if (!before.contains(stem)) added.insert(stem);
    ASSERT_EQ(added.size(), 1u);
    const std::string stem = *added.begin();
    EXPECT_TRUE(std::regex_match(stem, std::regex(R"(unfiled-\d{8}-\d{6}-n1-\d+)"))) << stem;
    const std::string kept = keptDir + "/" + stem;
    std::ifstream hdr(kept + ".hdr", std::ios::binary), msg(kept + ".msg", std::ios::binary);
    const std::string hdrBytes(std::istreambuf_iterator<char>(hdr), {});
    const std::string msgBytes(std::istreambuf_iterator<char>(msg), {});
    EXPECT_EQ(hdrBytes, std::string(reinterpret_cast<const char*>(&filedHeader), 150));
    EXPECT_EQ(msgBytes, filedText);
    // The log shows the directory as configured: the default is the relative name UNFILED, without
    // Dir in front.
    const std::string keptDos = (c.UnfiledVariable.empty() ? "UNFILED" : c.UnfiledVariable) + "\\" + stem;
    EXPECT_EQ(Logged, std::vector<std::string>{"order kept unfiled: " + keptDos + ".hdr (DOS error " +
                                               std::to_string(c.Error) + ")"});
  }
  // Two orders kept in the same second get their own k.
  OrderConfig.ConfPath = Dir + "\\NOWHERE";
  pc::testing::RunToEnd([] { WriteMessage("Third"); });
  pc::testing::RunToEnd([] { WriteMessage("Third"); });
  // The missing-area and full-disk cases left one pair each here and the two calls above add two;
  // the blocked case kept its pair in KEPT.
  EXPECT_EQ(KeptStems(Dir + "/UNFILED").size(), 4u);
}

// One recipient's failure stops none of the others: each is filed or kept,
// and the log counts them.
TEST_F(MessageWriterTest, EveryRecipientOfAnOrderToAllIsFiledOrKept) {
  ::mkdir((Dir + "/MSGS/00000002.msg").c_str(), 0755);  // the second number cannot take a text
  const int code = pc::testing::RunToEnd([] { WriteMessages({"A", "B", "C", "D", "E"}); });
  EXPECT_EQ(code, 5);
  // A takes number 1. B to E each count one record, try number 2 and meet the directory, so four
  // orders are kept.
  EXPECT_EQ(Headers().size(), 150u);
  EXPECT_EQ(HeaderAt(0).ToName.Text(), "A");
  EXPECT_EQ(KeptStems(Dir + "/UNFILED").size(), 4u);
  ASSERT_FALSE(Logged.empty());
  EXPECT_EQ(Logged.back(), "order to 5 recipients: 1 filed, 4 kept unfiled, 0 lost");
  EXPECT_EQ(pc::LastFileFailure().HostPath, Dir + "/MSGS/00000002.msg");
}

// A text already at the next number (a leftover of a kill between text and
// header, or another host's whose header this door cannot see yet) is never
// written over: the number is passed over, and the next filing counts on
// from the last header's number.
TEST_F(MessageWriterTest, ATextAlreadyAtTheNextNumberIsPassedOverNeverWrittenOver) {
  WriteMessage("First");
  std::ofstream(Dir + "/MSGS/00000002.msg", std::ios::binary) << "half a text";
  Description[1] = "Whole";
  Logged.clear();
  WriteMessage("Second");
  EXPECT_EQ(ReadFile("MSGS/00000002.msg"), "half a text");
  ASSERT_EQ(Headers().size(), 300u);
  EXPECT_EQ(int32_t{HeaderAt(1).MsgNumber}, 3);
  EXPECT_NE(ReadFile("MSGS/00000003.msg").find("\r\nWhole\r\n"), std::string::npos);
  EXPECT_EQ(Logged.front(), "message 2 in " + Dir + "/MSGS has a text without a header here: the number is passed over");
  WriteMessage("Third");
  EXPECT_EQ(int32_t{HeaderAt(2).MsgNumber}, 4);
  EXPECT_TRUE(FileExistsHere("MSGS/00000004.msg"));
}

// The number follows the last header's where that is further on than the
// record count (numbers passed over before); bytes that are no header do not
// count.
TEST_F(MessageWriterTest, TheNextNumberFollowsTheLastHeadersNumber) {
  WriteMessage("First");
  MessageHeader last = HeaderAt(0);
  last.MsgNumber = 7;
  WriteFile("MSGS/HEADERS.DAT", Headers() + std::string(reinterpret_cast<const char*>(&last), 150));
  WriteMessage("Third");
  EXPECT_EQ(int32_t{HeaderAt(2).MsgNumber}, 8);
  EXPECT_TRUE(FileExistsHere("MSGS/00000008.msg"));

  MessageHeader noHeader = HeaderAt(2);  // a length byte past its field
  noHeader.MsgNumber = 1000;
  noHeader.Subject.Length = 31;
  WriteFile("MSGS/HEADERS.DAT", Headers() + std::string(reinterpret_cast<const char*>(&noHeader), 150));
  WriteMessage("Fifth");
  EXPECT_EQ(int32_t{HeaderAt(4).MsgNumber}, 5);
  EXPECT_TRUE(FileExistsHere("MSGS/00000005.msg"));
}

// Another process holds the area's lock past the wait: the order is kept,
// the caller is told, and every header already filed stays.
TEST_F(MessageWriterTest, ALockHeldPastTheWaitKeepsTheOrderAndEveryHeader) {
  struct Case {
    const char* Setting;  // QUORLA_LOCK_WAIT_SECONDS; "": unset
    int Seconds;
  } cases[] = {{"", 10}, {"3", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Setting);
    MoreEnvironment.clear();
    if (*c.Setting) MoreEnvironment.push_back(std::string("QUORLA_LOCK_WAIT_SECONDS=") + c.Setting);
    Boot();
    OrderConfig.ConfPath = Dir + "\\MSGS";
    std::filesystem::remove_all(Dir + "/MSGS");
    ::mkdir((Dir + "/MSGS").c_str(), 0755);
    for (const char* name : {"One", "Two", "Three"}) WriteMessage(name);
    const std::string filed = Headers();
    ASSERT_EQ(filed.size(), 450u);

    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      close(release[1]);
      const int fd = ::open((Dir + "/MSGS/HEADERS.DAT").c_str(), O_RDONLY);
      char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
      if (write(locked[1], &byte, 1) != 1) _exit(1);
      (void)!read(release[0], &byte, 1);  // held until the test closes its end
      _exit(0);
    }
    close(locked[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'L');
    Logged.clear();
    const int64_t before = pc::testing::FakeNowMicros();
    const int code = pc::testing::RunToEnd([] {
      DoorInit();  // the console shows what the caller is told
      WriteMessage("Four");
    });
    const int64_t waited = pc::testing::FakeNowMicros() - before;
    close(release[1]);
    close(locked[0]);
    waitpid(holder, nullptr, 0);

    EXPECT_EQ(code, 33);
    EXPECT_EQ(Headers(), filed);
    EXPECT_GE(waited, c.Seconds * 1000000LL);
    EXPECT_LT(waited, c.Seconds * 1000000LL + 200000);
    const std::string lockLine = "HEADERS.DAT in " + Dir + "/MSGS stayed locked by another program for " +
                                 std::to_string(c.Seconds) + " s";
    const auto at = std::find(Logged.begin(), Logged.end(), lockLine);
    ASSERT_NE(at, Logged.end());
    ASSERT_NE(at + 1, Logged.end());
    EXPECT_EQ(at[1].rfind("order kept unfiled: UNFILED\\unfiled-", 0), 0u) << at[1];
    EXPECT_NE(at[1].find(" (DOS error 33)"), std::string::npos);
    bool told = false;
    for (int row = 1; row <= 25; ++row) told |= pc::testing::ScreenRow(row).find("Your Order Is Kept, The SysOp Will File It!") != std::string::npos;
    EXPECT_TRUE(told);
    // The lock free again, the next order is filed after the three.
    WriteMessage("Five");
    EXPECT_EQ(Headers().size(), 600u);
    EXPECT_EQ(int32_t{HeaderAt(3).MsgNumber}, 4);
  }
}

TEST_F(MessageWriterTest, StartUpWarnsOfAnAreaThatIsMissingOrNotWritable) {
  OrderConfig.ConfPath = Dir + "\\MSGS";
  WarnAboutMessageArea();
  EXPECT_EQ(Logged, std::vector<std::string>{});
  OrderConfig.ConfPath = Dir + "\\NOWHERE";
  WarnAboutMessageArea();
  EXPECT_EQ(Logged, std::vector<std::string>{"warning: message area " + Dir + "\\NOWHERE does not exist"});
  // Root passes permission checks, so the check must run under another user, and only root can
  // switch to one.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  // The door's user (not root) may not write the root-owned area.
  ::chmod(Dir.c_str(), 0755);
  ::chmod((Dir + "/MSGS").c_str(), 0755);
  // The child's Logged is a copy in its own memory, so its line comes back through a pipe.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    // The group must change first: once the user is no longer root, the process may not change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    Logged.clear();
    OrderConfig.ConfPath = Dir + "\\MSGS";
    WarnAboutMessageArea();
    const std::string line = Logged.empty() ? "" : Logged[0];
    // _exit ends the child without running the test framework's remaining code or exit handlers.
    _exit(write(report[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
  }
  // While the parent held its own write end open, the read would never see the end of the pipe if
  // the child died silently.
  close(report[1]);
  char buffer[512];
  ssize_t n = read(report[0], buffer, sizeof buffer);
  close(report[0]);
  int status;
  waitpid(child, &status, 0);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "warning: message area " + Dir + "\\MSGS is not writable");
}

TEST_F(MessageWriterTest, TwoNodesFilingAtOnceNeverShareANumber) {
  constexpr int PerNode = 25;
  pid_t children[2];
  for (pid_t& child : children) {
    // Each child inherits the area and the caller's record that SetUp put in place.
    child = ::fork();
    if (child == 0) {
      // The lock's wait runs on the machine's clock: a real one here, so
      // the other node's filing is really waited for.
      pc::MachineConfig config;
      config.Arguments = {"1"};
      config.Environment = {"SYSTEM=" + Dir};
      pc::Boot(config);
      for (int i = 0; i < PerNode; ++i) WriteMessage("Race");
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(Headers().size(), 2u * PerNode * 150);
  std::set<int32_t> numbers;
  for (int r = 0; r < 2 * PerNode; ++r) numbers.insert(int32_t{HeaderAt(r).MsgNumber});
  EXPECT_EQ(numbers.size(), 2u * PerNode);
  // A number is the record count plus one, so none is below 1; 50 different numbers with 50 as the
  // highest are exactly 1 to 50.
  EXPECT_EQ(*numbers.rbegin(), 2 * PerNode);
}
