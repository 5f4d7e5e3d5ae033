#include "app/message_writer.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <set>

#include "app/order_config.h"
#include "app/order_entry.h"
#include "app/test_bbs.h"

class MessageWriterTest : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    Boot();
    OrderConfig.ConfPath = Dir + "\\MSGS";
    CallerInfo.UserName.Assign("Jo Caller");
    CallerInfo.DateText.Assign("12/22/26");
    CallerInfo.TimeText.Assign("20:15");
    for (int i = 1; i <= 5; ++i) Description[i].clear();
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
  auto put = [&](int offset, const std::string& text) {
    expected[offset] = static_cast<char>(text.size());
    expected.replace(offset + 1, text.size(), text);
  };
  put(0, "Tessarin");
  put(31, "Jo Caller");
  put(62, "ASCII Request");
  put(93, "12/22/26 20:15");
  put(118, "No");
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
  EXPECT_EQ(Headers().size(), 1050u);
  EXPECT_EQ(int32_t{HeaderAt(6).MsgNumber}, 7);
  EXPECT_TRUE(FileExistsHere("MSGS/00000007.msg"));
}

TEST_F(MessageWriterTest, AnOrderToAllFiveGivesFiveConsecutiveMessages) {
  WriteFile("MSGS/HEADERS.DAT", std::string(41 * 150, 'h'));
  const char* names[] = {"", "One", "Two", "Three", "Four", ""};
  for (int k = 1; k <= 5; ++k) OrderConfig.Recipient[k] = names[k];
  Choice = "6";
  FileOrder();
  for (int k = 1; k <= 5; ++k) {
    MessageHeader h = HeaderAt(40 + k);
    EXPECT_EQ(int32_t{h.MsgNumber}, 41 + k);
    EXPECT_EQ(h.ToName.Text(), names[k]);
    EXPECT_EQ(ReadFile("MSGS/000000" + std::to_string(41 + k) + ".msg"), ReadFile("MSGS/00000042.msg"));
  }
}

TEST_F(MessageWriterTest, LongDateAndTimeAreCutTo24) {
  CallerInfo.TimeText.Assign(std::string(20, 't'));
  WriteMessage("X");
  EXPECT_EQ(HeaderAt(0).DateTime.Text(), "12/22/26 " + std::string(15, 't'));
}

TEST_F(MessageWriterTest, AHeaderWhoseTextCannotBeWrittenIsTakenBackOut) {
  WriteMessage("First");
  ::mkdir((Dir + "/MSGS/00000002.msg").c_str(), 0755);  // the text file cannot be created
  int code = pc::testing::RunToEnd([] { WriteMessage("Second"); });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(Headers().size(), 150u);
}

TEST_F(MessageWriterTest, AMissingAreaIsTheIoErrorStop) {
  OrderConfig.ConfPath = Dir + "\\NOWHERE";
  EXPECT_EQ(pc::testing::RunToEnd([] { WriteMessage("X"); }), 3);
}

TEST_F(MessageWriterTest, TwoNodesFilingAtOnceNeverShareANumber) {
  constexpr int PerNode = 25;
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    if (child == 0) {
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
  EXPECT_EQ(*numbers.rbegin(), 2 * PerNode);
}
