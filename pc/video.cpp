// Text memory, the page-0 cursor and the video BIOS of the configured adapter.
#include "pc/video.h"

#include <algorithm>

#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/ports.h"

namespace pc {

namespace {
constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;
constexpr uint16_t ColourStatusPort = 0x3DA;
constexpr uint16_t MonoStatusPort = 0x3BA;

uint8_t colourText[ScreenBytes];
uint8_t monoText[ScreenBytes];
int cursorRow, cursorColumn;
uint8_t cursorStart, cursorEnd;
uint64_t generation;
unsigned statusReads;

uint8_t* Segment(uint16_t segment) { return segment == MonoSegment ? monoText : colourText; }

bool Monochrome() {
  VideoAdapter a = Config().Adapter;
  return a == VideoAdapter::Mda || a == VideoAdapter::EgaMono;
}

void Changed() {
  ++generation;
  NoteActivity();
}

// The status port (3DAh, or 3BAh on a monochrome adapter): display enable
// (bit 0) and vertical retrace (bit 3) step through a short cycle, one phase
// per read, so every wait for either edge of either bit ends within four
// reads.
uint8_t ReadStatus(void*, uint16_t) {
  static constexpr uint8_t phases[] = {0x00, 0x01, 0x00, 0x09};
  return phases[statusReads++ % 4];
}

// Each query is selected by its function registers alone (AH with AL or BL),
// as a BIOS reads them; the others are inputs the answer does not depend on.
void AdapterQuery(Registers& regs) {
  VideoAdapter a = Config().Adapter;
  bool vga = a == VideoAdapter::Vga;
  bool ega = a == VideoAdapter::Ega || a == VideoAdapter::EgaMono;
  if (regs.AH() == 0x1C && regs.AL() == 0x00) {  // video state buffer size
    if (vga) regs.AX = 0x1C1C;
  } else if (regs.AH() == 0x12 && regs.BL() == 0x32) {  // video addressing on or off
    if (vga || a == VideoAdapter::Mcga) regs.AX = 0x1212;
  } else if (regs.AH() == 0x12 && regs.BL() == 0x10) {  // EGA information
    if (vga || ega) {
      // Colour or mono display, 256 KB, feature bits clear and the switches
      // of an enhanced colour display (a monochrome one on EGA-mono).
      bool mono = a == VideoAdapter::EgaMono;
      regs.BX = (mono ? 0x0100 : 0x0000) | 0x0003;
      regs.CX = mono ? 0x000B : 0x0009;
    }
  }
}
}  // namespace

void StoreVideoWord(uint16_t segment, uint16_t offset, uint16_t word) {
  if (offset > ScreenBytes - 2) return;
  uint8_t* cell = Segment(segment) + offset;
  uint8_t ch = word & 0xFF, attr = word >> 8;
  if (cell[0] == ch && cell[1] == attr) return;
  cell[0] = ch;
  cell[1] = attr;
  Changed();
}

void FillVideoWords(uint16_t segment, uint16_t offset, int count, uint16_t word) {
  if (offset > ScreenBytes - 2 || count <= 0) return;
  uint8_t* cells = Segment(segment) + offset;
  int n = std::min(count, (ScreenBytes - offset) / 2);
  uint8_t ch = word & 0xFF, attr = word >> 8;
  int i = 0;
  while (i < n && cells[2 * i] == ch && cells[2 * i + 1] == attr) ++i;
  if (i == n) return;
  for (; i < n; ++i) {
    cells[2 * i] = ch;
    cells[2 * i + 1] = attr;
  }
  Changed();
}

uint16_t LoadVideoWord(uint16_t segment, uint16_t offset) {
  if (offset > ScreenBytes - 2) return 0;
  const uint8_t* cell = Segment(segment) + offset;
  return cell[0] | cell[1] << 8;
}

uint16_t DisplayedSegment() { return VideoMode() == 7 ? MonoSegment : ColourSegment; }
const uint8_t* TextMemory(uint16_t segment) { return Segment(segment); }

uint8_t VideoMode() { return Monochrome() ? 7 : 3; }

void SetHardwareCursor(int row, int column) {
  row = row < 0 ? 0 : row >= ScreenRows ? ScreenRows - 1 : row;
  column = column < 0 ? 0 : column >= ScreenColumns ? ScreenColumns - 1 : column;
  if (row == cursorRow && column == cursorColumn) return;
  cursorRow = row;
  cursorColumn = column;
  Changed();
}

int CursorRow() { return cursorRow; }
int CursorColumn() { return cursorColumn; }
bool CursorVisible() { return (cursorStart & 0x20) == 0; }

void SetCursorShape(uint8_t startLine, uint8_t endLine) {
  if (startLine == cursorStart && endLine == cursorEnd) return;
  cursorStart = startLine;
  cursorEnd = endLine;
  Changed();
}

uint64_t ScreenGeneration() { return generation; }

void ResetVideo() {
  for (uint8_t* text : {colourText, monoText})
    for (int i = 0; i < ScreenBytes; i += 2) {
      text[i] = ' ';
      text[i + 1] = 0x07;
    }
  cursorRow = cursorColumn = 0;
  if (Monochrome()) {
    cursorStart = 0x0B;
    cursorEnd = 0x0C;
  } else {
    cursorStart = 0x06;
    cursorEnd = 0x07;
  }
  ++generation;
  statusReads = 0;
  MapPorts(Monochrome() ? MonoStatusPort : ColourStatusPort, 1, {ReadStatus, nullptr, nullptr});
}

void VideoBios(Registers& regs) {
  switch (regs.AH()) {
    case 0x01: SetCursorShape(regs.CX >> 8, regs.CX & 0xFF); break;
    case 0x02:
      if (regs.BH() == 0) SetHardwareCursor(regs.DX >> 8, regs.DX & 0xFF);
      break;
    case 0x03:
      regs.DX = cursorRow << 8 | cursorColumn;
      regs.CX = cursorStart << 8 | cursorEnd;
      break;
    case 0x0F: regs.AX = ScreenColumns << 8 | VideoMode(); regs.BX &= 0x00FF; break;
    case 0x12:
    case 0x1C: AdapterQuery(regs); break;
    default: break;
  }
}

}  // namespace pc
