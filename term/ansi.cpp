/*
 * Interprets plain output for the local screen, one byte at a time. AnsiFeed is a three-state
 * machine: ordinary text goes to the console, ESC and '[' open a sequence, and the final byte acts
 * on the parameters gathered so far. State and parameters are globals, so a sequence may be split
 * across calls. TakeParam eats the parameter list from the front, so handlers must take values in
 * the order they were sent.
 */
#include "term/ansi.h"

#include "pc/console.h"
#include "session/drop_files.h"
#include "term/tracked_cursor.h"

uint8_t AnsiState;
std::string AnsiParams;
int SavedColumn;
int SavedRow;

namespace {

constexpr size_t ParamCapacity = 10;
constexpr int LastRow = 25;
constexpr int LastColumn = 80;

void ClearWindow() {
  pc::ClrScr();
  HomeTrackedCursor();
}

// A cursor-move count: 0 reads as 1.
int MoveCount() {
  int n = TakeParam();
  return n == 0 ? 1 : n;
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void ApplyRendition(uint8_t n) {
  uint8_t a = pc::TextAttr();
  if (n == 0) {
    a = 0x07;
  } else if (n == 1) {
    a |= 0x08;
  } else if (n == 5) {
    a |= 0x80;
  } else if (n == 7) {
    // Reverse swaps the two three-bit colours, keeps blink and drops brightness: 0x9E becomes
    // 0xE1.
    a = static_cast<uint8_t>((a & 0x80) | (a & 0x07) << 4 | (a >> 4 & 0x07));
  } else if (n >= 30 && n <= 37) {
    a = static_cast<uint8_t>((a & 0xF8) | ConsoleColour[n - 30]);
  } else if (n >= 40 && n <= 47) {
    a = static_cast<uint8_t>((a & 0x8F) | ConsoleColour[n - 40] << 4);
  }
  pc::SetTextAttr(a);
}

void RunSequence(uint8_t final) {
  switch (final) {
    case 'H':
    case 'f': {
      // Row comes before column in the sequence, so the two calls must stay separate statements in
      // this order.
      int row = MoveCount();
      int column = MoveCount();
      pc::GotoXY(Clamp(column, 1, LastColumn), Clamp(row, 1, LastRow));
      break;
    }
    case 'A':
      pc::GotoXY(pc::WhereX(), Clamp(pc::WhereY() - MoveCount(), 1, LastRow));
      break;
    case 'B':
      pc::GotoXY(pc::WhereX(), Clamp(pc::WhereY() + MoveCount(), 1, LastRow));
      break;
    case 'C':
      pc::GotoXY(Clamp(pc::WhereX() + MoveCount(), 1, LastColumn), pc::WhereY());
      break;
    case 'D':
      pc::GotoXY(Clamp(pc::WhereX() - MoveCount(), 1, LastColumn), pc::WhereY());
      break;
    case 'J':
      // An empty list clears nothing; each TakeParam shortens the list, which ends the loop.
      while (!AnsiParams.empty())
        if (TakeParam() == 2) ClearWindow();
      break;
    case 'K':
      pc::ClrEol();
      break;
    case 'm':
      if (NodeConfig.NoLocalAnsiColour) break;
      while (!AnsiParams.empty()) ApplyRendition(TakeParam());
      break;
    case 's':
      SavedColumn = pc::WhereX();
      SavedRow = pc::WhereY();
      break;
    case 'u':
      pc::GotoXY(SavedColumn, SavedRow);
      break;
  }
}

}  // namespace

// Digits beyond 32 bits saturate; the value is then taken modulo 256.
uint8_t TakeParam() {
  size_t end = AnsiParams.find(';');
  uint32_t value = 0;
  for (size_t i = 0; i < AnsiParams.size() && i < end; ++i) {
    uint64_t next = uint64_t{value} * 10 + (AnsiParams[i] - '0');
    value = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
  }
  // With no separator left the whole list goes; npos + 1 would be 0, erase nothing and keep the
  // callers' loops running forever.
  AnsiParams.erase(0, end == std::string::npos ? end : end + 1);
  return static_cast<uint8_t>(value);
}

void AnsiFeed(uint8_t ch) {
  switch (AnsiState) {
    case 0:
      if (ch == 27) {
        AnsiState = 1;
      } else if (ch == 12) {
        ClearWindow();
      } else {
        char c = static_cast<char>(ch);
        pc::Write(std::string_view(&c, 1));
      }
      break;
    case 1:
      if (ch == '[') {
        AnsiState = 2;
        AnsiParams.clear();
      } else {
        AnsiState = 0;
      }
      break;
    default:
      if ((ch >= '0' && ch <= '9') || ch == ';') {
        // Characters past the tenth are dropped, but the sequence still runs to its final byte.
        if (AnsiParams.size() < ParamCapacity) AnsiParams += static_cast<char>(ch);
      } else {
        RunSequence(ch);
        AnsiState = 0;
        AnsiParams.clear();
      }
  }
}

void ResetAnsi() {
  AnsiState = 0;
  AnsiParams.clear();
  SavedColumn = SavedRow = 0;
}
