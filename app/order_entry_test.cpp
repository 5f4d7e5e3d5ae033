// Order entry driven through the whole door from the local keyboard, in
// ASCII mode, with the capture file as the record of what the caller saw.
#include "app/order_entry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/door_main.h"
#include "app/message_writer.h"
#include "app/order_config.h"
#include "app/test_bbs.h"
#include "pc/log.h"
#include "session/door_startup.h"

namespace {

const std::string Pause = "(Pause)...Space to Resume: ";
const std::string Prompt = "  Enter Number ( 1..6, <CR> for mainmenu ):";

struct Filed {
  std::string ToName;
  std::vector<std::string> Lines;  // the five description lines
};

class OrderEntryTest : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    Door.CaptureOn = 1;
    Door.Graphics.Assign("ASC");
    Door.StatusLineOn = false;
  }

  // Runs the door on these keys (from the main menu to the quit) and answers
  // what the caller was sent from the number prompt of the first order on.
  std::string RunDoor(const std::string& keys) {
    Boot();
    pc::testing::QueueText(keys);
    EXPECT_EQ(pc::testing::RunToEnd(DoorMain), 0);
    std::string sent = ReadFile("SXCAP1.CAP");
    size_t at = sent.find(Prompt);
    return at == std::string::npos ? sent : sent.substr(at + Prompt.size());
  }

  std::vector<Filed> FiledMessages() {
    std::vector<Filed> filed;
    std::string headers = ReadFile("MSGS/HEADERS.DAT");
    for (size_t at = 0; at + 150 <= headers.size(); at += 150) {
      MessageHeader h;
      std::memcpy(&h, headers.data() + at, 150);
      std::string text = ReadFile("MSGS/" + MessageFileName(h.MsgNumber));
      std::vector<std::string> lines;
      for (size_t from = 0, to; (to = text.find("\r\n", from)) != std::string::npos; from = to + 2)
        lines.push_back(text.substr(from, to - from));
      EXPECT_EQ(lines.size(), 12u);
      lines.resize(12);
      filed.push_back({h.ToName.Text(), {lines.begin() + 5, lines.begin() + 10}});
    }
    return filed;
  }
};

TEST_F(OrderEntryTest, EveryPathFromTheNumberPromptBackToTheMenu) {
  struct Case {
    std::string Keys;       // after "1" at the main menu; "2" quits afterwards
    std::string SentStart;  // what follows the number prompt
    std::vector<Filed> Messages;
  };
  const std::vector<std::string> none(5);
  const Case cases[] = {
      // Anything but 1 to 6 returns to the menu without a word.
      {"\r", "\r\n\x1b[2J", {}},
      {"0\r", "0\r\n\x1b[2J", {}},
      {"7\r", "7\r\n\x1b[2J", {}},
      {"a\r", "a\r\n\x1b[2J", {}},
      // "N" at the recipient prompt: no pause, the menu at once; other keys
      // are ignored without echo.
      {"1\rxn", "1\r\n  Write Order To Tessarin (y/N):Nope!\r\n\x1b[2J", {}},
      // Enter means yes at both prompts.
      {"3\r\rA castle\r\r\r ",
       "3\r\n  Write Order To Marrow (y/N):Yeah!\r\n\r\n"
       "Enter Description. You Have 5 Lines. Enter On Blank Exits.\r\n[" + std::string(60, '-') + "]\r\n"
       ": A castle\r\n: \r\nSave this order (y/N):Message(s) Saved!\r\n" + Pause,
       {{"Marrow", {"A castle", "", "", "", ""}}}},
      {"2\ryA\r\rN ", "2\r\n  Write Order To Quillon (y/N):Yeah!", {}},
      // An empty first line goes straight to the save prompt.
      {"4\rY\ry ", "4\r\n  Write Order To Vexel (y/N):Yeah!", {{"Vexel", none}}},
      // After the fifth line an empty line, then the save prompt.
      {"5\ryv\rw\rx\ry\rz\rY ", "5\r\n  Write Order To Dask (y/N):Yeah!", {{"Dask", {"v", "w", "x", "y", "z"}}}},
      {"6\ryall\r\ry ",
       "6\r\n  Write Order To ALL (y/N):Yeah!",
       {{"Tessarin", {"all", "", "", "", ""}},
        {"Quillon", {"all", "", "", "", ""}},
        {"Marrow", {"all", "", "", "", ""}},
        {"Vexel", {"all", "", "", "", ""}},
        {"Dask", {"all", "", "", "", ""}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    TearDown();
    SetUp();
    std::string sent = RunDoor("1" + c.Keys + "2");
    EXPECT_EQ(sent.substr(0, c.SentStart.size()), c.SentStart);
    std::vector<Filed> filed = FiledMessages();
    ASSERT_EQ(filed.size(), c.Messages.size());
    for (size_t i = 0; i < filed.size(); ++i) {
      EXPECT_EQ(filed[i].ToName, c.Messages[i].ToName);
      EXPECT_EQ(filed[i].Lines, c.Messages[i].Lines);
    }
  }
}

TEST_F(OrderEntryTest, SavePromptFollowsTheDescriptionAndNopeWaitsOnThePause) {
  std::string five = RunDoor("15\ryv\rw\rx\ry\rz\rn 2");
  EXPECT_NE(five.find(": z\r\n\r\nSave this order (y/N):Nope!\r\n" + Pause), std::string::npos);
  EXPECT_EQ(ReadFile("MSGS/HEADERS.DAT"), "");
}

TEST_F(OrderEntryTest, ASecondOrderHoldsOnlyItsOwnLines) {
  RunDoor("13\ryone\rtwo\rthree\r\ry 13\rynew\r\ry 2");
  std::vector<Filed> filed = FiledMessages();
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_EQ(filed[0].Lines, (std::vector<std::string>{"one", "two", "three", "", ""}));
  EXPECT_EQ(filed[1].Lines, (std::vector<std::string>{"new", "", "", "", ""}));
}

// Once a call has saved as many orders as the sysop's bound allows, the
// order screen gives way to a notice, and the log says so once.
TEST_F(OrderEntryTest, TheBoundOnOrdersPerCallEndsOrderingForTheCall) {
  MoreEnvironment.push_back("QUORLA_ORDERS_PER_CALL=2");
  std::vector<std::string> logged;
  static std::vector<std::string>* log;
  log = &logged;
  pc::LogSink = [](std::string_view event) { log->emplace_back(event); };
  const std::string sent = RunDoor("13\ryone\r\ry 16\rytwo\r\ry 1 1 2");
  pc::LogSink = nullptr;
  EXPECT_EQ(FiledMessages().size(), 6u);
  const std::string notice = "Choice:\r\nEnough Orders For One Call! Come Back Next Time.\r\n" + Pause;
  size_t first = sent.find(notice);
  ASSERT_NE(first, std::string::npos) << sent;
  EXPECT_NE(sent.find(notice, first + notice.size()), std::string::npos);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "orders per call: 2 saved, no more this call"), 1);
}

// The recipient rows line up on a grid of 72 columns; PadColumn counts four
// characters less for every "@".
TEST_F(OrderEntryTest, RecipientRowsArePaddedToTheirColumns) {
  Boot();
  pc::testing::QueueText("\r");
  pc::testing::RunToEnd([] {
    DoorInit();
    OrderConfig.Recipient[1] = std::string(30, 'N');
    OrderConfig.Recipient[2] = "@X0E" + std::string(20, 'c');
    OrderConfig.Recipient[3] = "a@b";  // shown as "a@B": one column more than it counts
    OrderConfig.RecipientDesc[1] = "Logos";
    OrderConfig.RecipientDesc[2] = std::string(36, 'd');
    OrderScreen();
  });
  auto row = [](int n) { return pc::testing::ScreenRow(n); };
  EXPECT_EQ(row(2).substr(0, 66), "    \xB7  QUORLA v1.1  \xB7  by   HALVEK / ZUNT 1996         Write Order");
  EXPECT_EQ(row(3), " " + std::string(75, '=') + "    ");
  EXPECT_EQ(row(5), "   01: " + std::string(30, 'N') + "( Logos" + std::string(32, ' ') + ")   ");
  EXPECT_EQ(row(6), "   02: " + std::string(20, 'c') + std::string(5, ' ') + "( " + std::string(36, 'd') + " )" +
                        std::string(8, ' '));
  EXPECT_EQ(row(7).substr(0, 7 + 3 + 26), "   03: a@B" + std::string(26, ' '));
  EXPECT_EQ(row(10), "   06: ALL" + std::string(22, ' ') + "( Too All of these!" + std::string(20, ' ') + ")" +
                         std::string(8, ' '));
  EXPECT_EQ(row(12).substr(0, Prompt.size()), Prompt);
}

}  // namespace
