// Reads of the ROM and the BIOS data area by segment:offset.
#include "pc/memory.h"

namespace pc {

constexpr uint16_t RomSegment = 0xF000;
constexpr uint16_t ModelByteOffset = 0xFFFE;
constexpr uint8_t AtModel = 0xFC;

uint8_t MemByte(uint16_t segment, uint16_t offset) {
  if (segment == RomSegment && offset == ModelByteOffset) return AtModel;
  return 0;
}

}  // namespace pc
