// Direct writes of text and attributes into local text memory.
#pragma once
#include <cstdint>
#include <string_view>

// B000h in video mode 7, else B800h.
extern uint16_t TextSegment;
// True on a CGA, whose memory must be written during a retrace.
extern bool SnowWait;

// Reads the video mode and classifies the adapter (MDA, CGA, EGA, MCGA, VGA)
// through the video BIOS.
void InitLocalVideo();
// Stores the text with the attribute in consecutive cells of TextSegment from
// (row, column), 1-based, continuing on the next row past column 80; the
// cursor does not move.
void FastWrite(std::string_view text, int row, int column, uint8_t attribute);

// The cell store shared by FastWrite and the status line: the text with the
// attribute from (row, column) of a text segment, each store after the CGA's
// retrace when waitForRetrace is set.
void StoreTextCells(uint16_t segment, std::string_view text, int row, int column, uint8_t attribute,
                    bool waitForRetrace);
