// Text memory (segments B800h and B000h, 80x25 cells of character and
// attribute) and the video BIOS state behind INT 10h.
#pragma once
#include <cstdint>

namespace pc {

struct Registers;

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr uint16_t ColourSegment = 0xB800;
constexpr uint16_t MonoSegment = 0xB000;

// A cell word (attribute high, character low) at a byte offset of a text
// segment; offsets past the 4000 bytes of the screen are ignored on store and
// read 0. Stores note activity and mark the screen for redrawing.
void StoreVideoWord(uint16_t segment, uint16_t offset, uint16_t word);
uint16_t LoadVideoWord(uint16_t segment, uint16_t offset);
// The same word in `count` cells from a byte offset on, as that many
// StoreVideoWord calls would leave them (a clear or a blank stretch).
void FillVideoWords(uint16_t segment, uint16_t offset, int count, uint16_t word);

// The segment the adapter displays: B000h in mode 7, else B800h.
uint16_t DisplayedSegment();
// The 4000 bytes of a text segment, for the host front ends to draw.
const uint8_t* TextMemory(uint16_t segment);

// Video BIOS state (INT 10h): mode 3, or 7 on a monochrome adapter; the
// hardware cursor of page 0 (0-based row and column) and its shape.
uint8_t VideoMode();
void SetHardwareCursor(int row, int column);
int CursorRow();
int CursorColumn();
bool CursorVisible();  // false while the start line has bit 20h set
void SetCursorShape(uint8_t startLine, uint8_t endLine);

// Counts changes of text memory and cursor, for front ends that redraw only
// when something changed.
uint64_t ScreenGeneration();

// Blank screens (spaces in attribute 07h), cursor at the top left in the
// adapter's default shape, its status port mapped (3DAh, or 3BAh on MDA and
// EGA-mono; the other address reads FFh); done by Boot.
void ResetVideo();

// INT 10h as the configured adapter answers it: 0Fh mode, 01h cursor shape,
// 02h/03h page-0 cursor, and the adapter queries (AX=1C00h answered by VGA,
// AH=12h BL=32h by MCGA and VGA, AH=12h BL=10h by EGA and VGA, whatever the
// other registers hold; the others leave the registers unchanged).
void VideoBios(Registers& regs);

}  // namespace pc
