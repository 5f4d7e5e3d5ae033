/*
 * Sets the cursor's shape and position through interrupt 10h, with function 01h or 02h in AH.
 */
#include "term/hardware_cursor.h"

#include "pc/cpu.h"

namespace {

void SetCursorType(uint8_t startLine, uint8_t endLine) {
  pc::Registers regs;
  regs.AX = 0x0100;
  regs.CX = static_cast<uint16_t>(startLine << 8 | endLine);
  pc::Intr(0x10, regs);
}

}  // namespace

// Bit 5 of the start line turns the cursor off.
void HideCursor() { SetCursorType(0x20, 0x00); }

void ShowCursor() { SetCursorType(6, 7); }

void PlaceCursor(int column, int row) {
  pc::Registers regs;
  regs.AX = 0x0200;
  regs.BX = 0;
  // DH and DL count from 0: column 5, row 10 gives 0x0904.
  regs.DX = static_cast<uint16_t>((row - 1) << 8 | (column - 1));
  pc::Intr(0x10, regs);
}
