// The sysop chat: both sides typing on both screens until EXIT or ESC.
#include "term/chat.h"

#include "pc/door_status.h"
#include "pc/log.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/status_line.h"
#include "term/coded_writer.h"
#include "term/keys.h"
#include "term/output.h"

bool ChatActive;

namespace {

constexpr size_t ChatWidth = 80;
constexpr size_t TabWidth = 8;

void ShowTypistColour(const char* code) {
  if (GraphicsMode == "ANS") WriteCoded(code);
}

void AddTab(std::string& line) {
  // With 79 or more characters a tab adds nothing. From 78 it adds 8 - 78 % 8 = 2 spaces, filling
  // the line to 80 without going through ChatWrap.
  if (line.size() >= ChatWidth - 1) return;
  for (size_t n = TabWidth - line.size() % TabWidth; n > 0; --n) {
    WritePlain(" ");
    line += ' ';
  }
}

void EndLine(std::string& line) {
  WritePlainLine("");
  if (UpperCase(line) == "EXIT") {
    ChatActive = false;
    WriteCoded("\r\n\n@X07Ending Chat.\r\n");
  }
  line.clear();
}

void AddChar(std::string& line, uint8_t key) {
  char c = static_cast<char>(key);
  line += c;
  // When ChatWrap returns true the moved word, new character included, must be drawn afresh;
  // otherwise only the character is still missing from the screen.
  if (ChatWrap(line))
    WritePlain("\r\n" + line);
  else
    WritePlain(std::string_view(&c, 1));
}

void RunChat() {
  std::string line;
  // SysopChat has already sent the sysop's colour.
  bool sysopTyped = true;
  while (ChatActive) {
    NoteSessionActivity();
    // A chat key handled during this wait can clear ChatActive; the rest of the pass still runs
    // before the loop sees it.
    uint8_t key = WaitKey();
    if (LastKeyLocal && !sysopTyped) {
      ShowTypistColour("@X02");
      sysopTyped = true;
    } else if (!LastKeyLocal && sysopTyped) {
      ShowTypistColour("@X05");
      sysopTyped = false;
    }
    if (key == '\b') {
      EraseChars(1);
      if (!line.empty()) line.pop_back();
    } else if (key == '\t') {
      AddTab(line);
    } else if (key == '\r') {
      EndLine(line);
    } else if (key >= 32) {
      AddChar(line, key);
    } else if (key == 24) {
      // ChatWrap keeps the line at 80 characters or fewer, so the cast loses nothing.
      EraseChars(static_cast<uint8_t>(line.size()));
      line.clear();
    }
  }
}

}  // namespace

void ToggleSysopChat() {
  // SysopChat reads the flag to choose between opening and closing, so it must change first.
  ChatActive = !ChatActive;
  SysopChat();
}

void EndChat() {
  ChatActive = false;
  SysopChat();
}

void SysopChat() {
  if (!ChatActive) {
    WriteCoded("\r\n\nEnding Chat.\r\n");
    return;
  }
  WriteCoded("\r\n\nThis is Sysop, How can I help you?\r\n");
  DoorInfo.SysopChatted = 1;
  // Cleared before DrawStatus, so the redrawn line no longer shows the page.
  DoorInfo.SysopPaged = 0;
  if (!DoorInfo.UserName.Text().empty() && DoorInfo.StatusLineOn) DrawStatus(1);
  ShowTypistColour("@X02");
  pc::Log("chat begun");
  const pc::DoorActivity before = pc::TheDoorStatus.Activity;
  pc::TheDoorStatus.Activity = pc::DoorActivity::Chat;
  RunChat();
  pc::TheDoorStatus.Activity = before;
  pc::Log("chat ended");
}

// A line that a TAB filled to 80 characters has already reached the right
// margin on both screens; the key typed after it starts the next line.
bool ChatWrap(std::string& line) {
  if (line.size() < ChatWidth) return false;
  if (line.size() > ChatWidth) {
    line.erase(0, line.size() - 1);
    return false;
  }
  size_t lastSpace = line.rfind(' ');
  if (line.back() == ' ' || lastSpace == std::string::npos) {
    line.clear();
    return false;
  }
  size_t k = lastSpace + 1;  // 1-based
  // The newest character is in the line but not yet drawn, so the count covers the drawn letters
  // and the space: 74 letters, a space and "wordy" give k = 75 and five rubouts.
  for (size_t n = ChatWidth - k; n > 0; --n) WritePlain("\b \b");
  line.erase(0, k);
  return true;
}

void ResetChat() { ChatActive = false; }
