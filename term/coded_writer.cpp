#include "term/coded_writer.h"

#include "pc/console.h"
#include "pc/len_string.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "session/local_video.h"
#include "term/colour_codes.h"
#include "term/hardware_cursor.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/tracked_cursor.h"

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

// "@X" b f in ANSI mode.
void ApplyColourCode(char b, char f) {
  if (b != RememberedBackground && BackgroundValue(b) >= 0) {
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

// The caller's clear also homes the cursor: terminals of today leave it where
// it was on ESC[2J, those of the DOS era home it already.
void ClearBothScreens() {
  pc::ClrScr();
  SendRemote("\x1b[2J\x1b[H");
  HomeTrackedCursor();
}

void DrawCell(char c) {
  FastWrite(std::string_view(&c, 1), CursorY, CursorX, pc::TextAttr());
}

bool MovesCursor(char c) { return c == '\n' || c == '\r' || c == '\b'; }

}  // namespace

// Characters that only draw go into video memory a row's stretch at a time.
void WriteDirect(std::string_view text) {
  SendRemote(text);
  for (size_t i = 0; i < text.size();) {
    switch (text[i]) {
      case '\n':
        ++i;
        break;
      case '\r':
        NextTrackedRow();
        ++i;
        break;
      case '\b':
        StepTrackedCursorBack();
        DrawCell(' ');
        ++i;
        break;
      default: {
        size_t n = 1;
        size_t most = static_cast<size_t>(ColumnsLeftInRow());
        while (n < most && i + n < text.size() && !MovesCursor(text[i + n])) ++n;
        FastWrite(text.substr(i, n), CursorY, CursorX, pc::TextAttr());
        for (size_t k = 0; k < n; ++k) AdvanceTrackedCursor();
        i += n;
      }
    }
  }
}

void WriteCoded(std::string_view whole) {
  std::string_view text = whole.substr(0, pc::MaxTextLength);
  struct RunHeld {
    RunHeld() { HoldRemoteRun(); }
    ~RunHeld() { EndRemoteRun(); }
  } held;
  HideCursor();
  VisibleCount = 0;
  CodedPiece piece;
  for (size_t i = 0; i < text.size();) {
    i = NextCodedPiece(text, i, piece);
    switch (piece.Kind) {
      case CodedKind::Colour:
        if (GraphicsMode == "ANS") ApplyColourCode(piece.Background, piece.Foreground);
        break;
      case CodedKind::Word:
        if (IsClearScreen(piece)) {
          ClearBothScreens();
        } else {
          WriteDirect(piece.Word);
          VisibleCount = static_cast<uint8_t>(VisibleCount + piece.Word.size());
        }
        break;
      case CodedKind::Pause:
        EndRemoteRun();  // the pause's prompt and wait run with interrupts on
        ShowCursor();
        Pause();
        HideCursor();
        break;
      case CodedKind::Visible:
        // The run in one piece: the caller gets its bytes in one send, and
        // the local screen is drawn cell by cell as for single characters.
        WriteDirect(piece.Source);
        VisibleCount = static_cast<uint8_t>(VisibleCount + piece.Source.size());
    }
  }
  PlaceCursor(CursorX, CursorY);
  ShowCursor();
}

void WriteCodedLine(std::string_view text) {
  WriteCoded(pc::Cut(std::string(text) + "\r\n", pc::MaxTextLength));
}

void ResetCodedWriter() {
  RememberedBackground = 0;
  VisibleCount = 0;
}
