// The machine's memory as the door reads it by segment:offset, outside text
// memory (pc/video.h): the ROM and the BIOS data area.
#pragma once
#include <cstdint>

namespace pc {

// A byte of the ROM or the BIOS data area; the model byte at F000:FFFE
// answers FCh (a PC/AT), every other address 0.
uint8_t MemByte(uint16_t segment, uint16_t offset);

}  // namespace pc
