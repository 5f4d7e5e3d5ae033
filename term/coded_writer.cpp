#include "term/coded_writer.h"

#include "pc/console.h"
#include "pc/len_string.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "session/local_video.h"
#include "term/hardware_cursor.h"
#include "term/output.h"

int CursorX;
int CursorY;
char RememberedBackground;
uint8_t VisibleCount;

namespace {

const char* const BackgroundSequences[8] = {
    "\x1b[0m",       "\x1b[0;34;44m", "\x1b[0;34;42m", "\x1b[0;34;46m",
    "\x1b[0;34;41m", "\x1b[0;34;45m", "\x1b[0;34;43m", "\x1b[0;34;47m",
};

const char* const ForegroundSequences[16] = {
    "\x1b[30m",   "\x1b[34m",   "\x1b[32m",   "\x1b[36m",   "\x1b[31m",   "\x1b[35m",
    "\x1b[33m",   "\x1b[37m",   "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[0;1m",
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of an upper-case hexadecimal digit, or -1.
int ForegroundValue(char f) {
  if (f >= '0' && f <= '9') return f - '0';
  if (f >= 'A' && f <= 'F') return f - 'A' + 10;
  return -1;
}

// "@X" b f in ANSI mode; a digit missing at the end of the text counts as no
// digit.
void ApplyColourCode(std::string_view text, size_t at) {
  char b = at + 2 < text.size() ? text[at + 2] : '\0';
  char f = at + 3 < text.size() ? text[at + 3] : '\0';
  if (b != RememberedBackground && b >= '0' && b <= '7') {
    RememberedBackground = b;
    SendRemote(BackgroundSequences[b - '0']);
    pc::TextBackground(static_cast<uint8_t>(b - '0'));
  }
  int value = ForegroundValue(f);
  if (value < 0) return;
  if (value >= 8) RememberedBackground = ' ';
  pc::TextColor(static_cast<uint8_t>(value));
  SendRemote(ForegroundSequences[value]);
}

// The word from the "@" at `at` up to and including the next "@" or space,
// upper-cased; answers the position after it.
size_t TakeWord(std::string_view text, size_t at, std::string& word) {
  word = "@";
  size_t i = at + 1;
  while (i < text.size()) {
    char c = Upper(text[i++]);
    word += c;
    if (c == '@' || c == ' ') break;
  }
  if (word.find(":A") != std::string::npos || word.find(":B") != std::string::npos)
    word = word.substr(0, word.find(':')) + "@";
  return i;
}

void ClearBothScreens() {
  pc::ClrScr();
  SendRemote("\x1b[2J");
  CursorX = 1;
  CursorY = DoorInfo.StatusLineOn ? 3 : 1;
}

// The tracked cursor to column 1 of the next row. Past the last row it stays
// on the last row and the console window scrolls up one line: the console's
// cursor is put on the window's last row first, because direct writes leave
// it behind.
void NextRow() {
  CursorX = 1;
  if (CursorY < ScreenBottom) {
    ++CursorY;
    return;
  }
  CursorY = ScreenBottom;
  pc::GotoXY(pc::WhereX(), pc::WindowBottom() - pc::WindowTop() + 1);
  pc::Write("\r\n");
}

void DrawCell(char c) {
  FastWrite(std::string_view(&c, 1), CursorY, CursorX, pc::TextAttr());
}

}  // namespace

void TrackConsoleCursor() {
  CursorX = pc::WhereX();
  CursorY = pc::WhereY() + (DoorInfo.StatusLineOn ? 2 : 0);
}

void WriteDirect(std::string_view text) {
  SendRemote(text);
  for (char c : text) {
    switch (c) {
      case '\n':
        break;
      case '\r':
        NextRow();
        break;
      case '\b':
        if (CursorX > 1) --CursorX;
        DrawCell(' ');
        break;
      default:
        DrawCell(c);
        if (++CursorX > 80) NextRow();
    }
  }
}

void WriteCoded(std::string_view whole) {
  std::string_view text = whole.substr(0, pc::MaxTextLength);
  HideCursor();
  VisibleCount = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '@' && i + 1 < text.size()) {
      if (Upper(text[i + 1]) == 'X') {
        if (GraphicsMode == "ANS") ApplyColourCode(text, i);
        i += 4;
        continue;
      }
      std::string word;
      i = TakeWord(text, i, word);
      if (word == "@CLS@") {
        ClearBothScreens();
      } else {
        WriteDirect(word);
        VisibleCount = static_cast<uint8_t>(VisibleCount + word.size());
      }
      continue;
    }
    if (c == '\x01') {
      ShowCursor();
      Pause();
      HideCursor();
    } else {
      WriteDirect(std::string_view(&c, 1));
      ++VisibleCount;
    }
    ++i;
  }
  PlaceCursor(CursorX, CursorY);
  ShowCursor();
}

void WriteCodedLine(std::string_view text) {
  WriteCoded(pc::Cut(std::string(text) + "\r\n", pc::MaxTextLength));
}
