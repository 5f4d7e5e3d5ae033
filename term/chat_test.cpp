/*
 * Checks the sysop chat from outside, through the keyboard, the caller's line and the captured
 * output. Keys are queued or timed first, then one GetKey call meets F1 and runs the entire chat
 * before it returns. The tests then compare the bytes sent and the screen rows, so the order in
 * which input is queued decides the result. A chat needs an end in its input, such as a second F1,
 * ESC or a line "exit", unless the time limit ends it.
 */
#include "term/chat.h"

#include "term/line_input.h"
#include "term/test_term.h"

namespace term_test {
namespace {

using pc::testing::ExtendedKey;
using pc::testing::QueueKey;
using pc::testing::QueueText;

const uint16_t F1 = ExtendedKey(0x3B);
// Its two carriage returns bring the cursor from row 1 to row 3, which is why the wrapping tests
// look for typed text from row 3 on.
const std::string Opening = "\r\n\nThis is Sysop, How can I help you?\r\n";
const std::string Closing = "\r\n\nEnding Chat.\r\n";
const std::string Rubout = "\b \b";

// Runs the poll in which the sysop's F1 starts the chat; it returns when the
// chat has ended.
void ChatThroughGetKey() {
  // The poll hands no key to its caller: it returns 0, and KeyInterrupted tells this from an
  // ordinary empty poll.
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(KeyInterrupted);
  EXPECT_FALSE(ChatActive);
}

TEST_F(TermTest, F1StartsAndEndsTheChat) {
  ShowStatusLine();
  DoorInfo.SysopPaged = 1;
  NodeConfig.StatusForeground = 14;
  NodeConfig.StatusBackground = 1;
  NodeConfig.PagedForeground = 12;
  DrawStatus(1);
  // Makes sure the name blinks beforehand; otherwise the last check could pass without the chat
  // having redrawn it.
  ASSERT_EQ(pc::testing::ScreenAttr(1, 1), 0x80 | 0x1C);
  StartCapture();
  QueueKey(F1);
  QueueText("hi\r");
  QueueKey(F1);
  ChatThroughGetKey();
  EXPECT_EQ(Sent(), Opening + E + "[0m" + E + "[32mhi\r\n" + Closing);
  EXPECT_EQ(DoorInfo.SysopChatted, 1);
  EXPECT_EQ(DoorInfo.SysopPaged, 0);
  EXPECT_EQ(pc::testing::ScreenAttr(1, 1), 0x1E);  // the name lost its paged look
}

TEST_F(TermTest, ExitOnALineOfItsOwnEndsTheChatFromEitherSide) {
  struct Case {
    std::string Sysop, Caller;
    bool Ends;
  };
  const Case cases[] = {{"exit", "", true},  {"EXIT", "", true},      {"Exit", "", true},
                        {"", "eXiT", true},  {"exit now", "", false}, {"", "exi", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sysop + c.Caller);
    ResetDoor();
    ConnectCaller();
    StartCapture();
    // The delays set the order: F1 and the sysop's line at once, the caller's line at 5, the
    // closing F1 at 30, after any EXIT has had its effect.
    TypeLater({F1}, 0);
    if (!c.Sysop.empty()) TypeLater(c.Sysop + "\r", 0);
    if (!c.Caller.empty()) Caller.Send(c.Caller + "\r", 5);
    TypeLater({F1}, 30);  // ends the chat that EXIT did not end
    ChatThroughGetKey();
    // The sysop's colour is sent even when only the caller types, because the F1 that opened the
    // chat was a local key.
    std::string colours = E + "[0m" + E + "[32m" + (c.Caller.empty() ? "" : E + "[35m");
    // F1 ends the chat inside the poll; the sysop's colour follows, as after
    // every local key.
    std::string closing =
        c.Ends ? "\r\n\n" + E + "[37mEnding Chat.\r\n" : Closing + (c.Caller.empty() ? "" : E + "[32m");
    EXPECT_EQ(Sent(), Opening + colours + c.Sysop + c.Caller + "\r\n" + closing);
    // An F1 still waiting proves that EXIT ended the chat; none left means that F1 had to do it.
    EXPECT_EQ(LaterKeys.size(), c.Ends ? 1u : 0u);
  }
}

TEST_F(TermTest, LocalEscapeEndsTheChat) {
  GraphicsMode = "ASC";
  StartCapture();
  QueueKey(F1);
  // No second F1 is queued, so only the ESC can end this chat.
  QueueText("a\x1b");
  ChatThroughGetKey();
  EXPECT_EQ(Sent(), Opening + "a" + Closing);
}

TEST_F(TermTest, TypistColourIsWrittenOnlyWhenTheTypistChangesAndOnlyInAnsiMode) {
  for (const char* mode : {"ANS", "ASC"}) {
    SCOPED_TRACE(mode);
    ResetDoor();
    ConnectCaller();
    GraphicsMode = mode;
    StartCapture();
    TypeLater({F1}, 0);
    TypeLater("ab", 0);
    // The caller's text comes in two batches with no sysop key between them, so a single colour
    // change must cover "cde"; the sysop's "f" then brings a second one.
    Caller.Send("cd", 10);
    Caller.Send("e", 20);
    TypeLater("f", 30);
    TypeLater({F1}, 40);
    ChatThroughGetKey();
    std::string sysop = GraphicsMode == "ANS" ? E + "[32m" : "";
    std::string caller = GraphicsMode == "ANS" ? E + "[35m" : "";
    std::string first = GraphicsMode == "ANS" ? E + "[0m" : "";
    EXPECT_EQ(Sent(), Opening + first + sysop + "ab" + caller + "cde" + sysop + "f" + Closing);
  }
}

TEST_F(TermTest, AWordTypedAcrossColumn80MovesToTheNextLine) {
  GraphicsMode = "ASC";
  StartCapture();
  QueueKey(F1);
  // The y would be character 80 (74 + 1 + 5). The five rubouts take back the space and "word"
  // already echoed, then "wordy" goes out on the next row and the "!" follows it.
  QueueText(std::string(74, 'x') + " wordy!");
  QueueKey(F1);
  ChatThroughGetKey();
  EXPECT_EQ(Row(3), std::string(74, 'x'));
  EXPECT_EQ(Row(4), "wordy!");
  EXPECT_EQ(Sent(), Opening + std::string(74, 'x') + " word" + Rubout + Rubout + Rubout + Rubout + Rubout +
                        "\r\nwordy!" + Closing);
}

TEST_F(TermTest, A80CharacterLineWithoutASpaceOrEndingInOneRestartsTheLine) {
  for (std::string full : {std::string(80, 'z'), std::string(79, 'y') + " "}) {
    SCOPED_TRACE(full);
    ResetDoor();
    GraphicsMode = "ASC";
    StartCapture();
    QueueKey(F1);
    // There is no word to carry over, so all 80 characters stay. No CR LF is sent: the cursor has
    // already passed column 80 onto the next row.
    QueueText(full + "exit\r");  // "exit" is the whole of the new line
    ChatThroughGetKey();
    EXPECT_EQ(Row(3), full.substr(0, full.find_last_not_of(' ') + 1));
    EXPECT_EQ(Row(4), "exit");
    EXPECT_EQ(Sent(), Opening + full + "exit\r\n\r\n\nEnding Chat.\r\n");
  }
}

TEST_F(TermTest, TabAddsSpacesToTheNextMultipleOf8) {
  struct Case {
    size_t Before;
    size_t Spaces;
  };
  // 13 + 3 reaches 16, and 16 already is a multiple, so it goes on to 24. 78 + 2 fills the line to
  // 80, while a line of 79 gets no spaces.
  const Case cases[] = {{0, 8}, {13, 3}, {16, 8}, {78, 2}, {79, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Before);
    ResetDoor();
    GraphicsMode = "ASC";
    StartCapture();
    QueueKey(F1);
    QueueText(std::string(c.Before, 'a') + "\t");
    QueueKey(F1);
    ChatThroughGetKey();
    EXPECT_EQ(Sent(), Opening + std::string(c.Before, 'a') + std::string(c.Spaces, ' ') + Closing);
  }
}

TEST_F(TermTest, AKeyAfterATabFilledTheLineTo80StartsTheNextLine) {
  GraphicsMode = "ASC";
  StartCapture();
  QueueKey(F1);
  // The tab adds 5 spaces to 75 and fills the line without wrapping. Then q begins a new line,
  // which comes to 1 + 74 + 3 = 78 characters.
  QueueText(std::string(75, 'a') + "\tq" + std::string(74, 'b') + " cd");
  QueueKey(F1);
  ChatThroughGetKey();
  EXPECT_EQ(Row(3), std::string(75, 'a'));
  EXPECT_EQ(Row(4), "q" + std::string(74, 'b') + " cd");  // 78 characters: no wrap yet
  EXPECT_EQ(Sent(), Opening + std::string(75, 'a') + "     q" + std::string(74, 'b') + " cd" + Closing);
}

TEST_F(TermTest, BackspaceAndCtrlXInTheChat) {
  GraphicsMode = "ASC";
  StartCapture();
  QueueKey(F1);
  // The literal is split because the letters a and b after \x18 would be read as more hex digits.
  // Ctrl-X rubs out the three characters of "abc" one by one.
  QueueText("\babc\x18" "ab\bexit\r");  // the line is "aexit" after the edit, then
  QueueText("exit\r");                   // a line of its own ends the chat
  ChatThroughGetKey();
  // Backspace on an empty line still rubs out the character before the cursor.
  EXPECT_EQ(Sent(), Opening + Rubout + "abc" + Rubout + Rubout + Rubout + "ab" + Rubout + "exit\r\n" + "exit\r\n" +
                        "\r\n\nEnding Chat.\r\n");
}

TEST_F(TermTest, AnInputThatTheChatInterruptedReturnsWhatWasTypedBefore) {
  // The first ReadLine gives up its "ab" when F1 opens the chat, "hello" goes to the chat alone,
  // and the second ReadLine starts empty with "cd".
  QueueText("ab");
  QueueKey(F1);
  QueueText("hello\r");
  QueueKey(F1);
  QueueText("cd\r");
  EXPECT_EQ(ReadLine(60), "ab");
  EXPECT_EQ(ReadLine(60), "cd");
}

TEST_F(TermTest, AChatNeverRunsIntoTheInactivityLimitButTheTimeLimitEndsIt) {
  FreshTick();
  // Puts the last activity far in the past before the chat starts; the -1 below stands for a chat
  // that returned without the door exiting.
  SessionClock.LastActivityTicks = pc::ReadBiosTicks() - TicksFor(400);
  TypeLater({F1}, 0);
  TypeLater({F1}, 100);
  EXPECT_EQ(ExitCodeOf(ChatThroughGetKey), -1);

  DoorInfo.TimeLimit = 0;
  // No key is queued to end this chat, so only the used-up time limit can. SysopChatted in the
  // written door file shows that the chat had begun and was recorded on the way out.
  TypeLater({F1}, 0);
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
  EXPECT_EQ(WrittenDoorFile().SysopChatted, 1);
}

}  // namespace
}  // namespace term_test
