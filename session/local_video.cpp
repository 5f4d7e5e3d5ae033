#include "session/local_video.h"

#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/video.h"

uint16_t TextSegment;
bool SnowWait;

namespace {

enum AdapterClass : uint8_t { Mda, Cga, Ega, Mcga, Vga };

constexpr uint16_t CgaStatusPort = 0x3DA;
constexpr uint8_t StatusDisplayDisabled = 0x01;  // a horizontal retrace is in progress
constexpr uint8_t StatusVerticalRetrace = 0x08;

pc::Registers VideoBios(uint16_t ax, uint16_t bx, uint16_t cx) {
  pc::Registers r;
  r.AX = ax;
  r.BX = bx;
  r.CX = cx;
  pc::Intr(0x10, r);
  return r;
}

AdapterClass ClassifyAdapter(uint8_t mode) {
  if (VideoBios(0x1C00, 0, 0xFFFF).AL() == 0x1C) return Vga;     // video state size query
  if (VideoBios(0x1200, 0x0032, 0).AL() == 0x12) return Mcga;    // video addressing control
  pc::Registers ega = VideoBios(0x1200, 0xFF10, 0xFFFF);         // EGA information
  bool monoEga = ega.BH() == 1;
  if (ega.CX != 0xFFFF && ega.BH() <= 1 && monoEga == (mode == 7)) return Ega;
  return mode == 7 ? Mda : Cga;
}

// Waits for a moment at which a CGA can be written without snow: any moment of
// a vertical retrace, or the start of the next horizontal retrace (one that
// has already begun is let pass).
void WaitForRetrace() {
  for (;;) {
    uint8_t status = pc::In(CgaStatusPort);
    if (status & StatusVerticalRetrace) return;
    if (status & StatusDisplayDisabled) continue;
    while (!(pc::In(CgaStatusPort) & StatusDisplayDisabled)) {
    }
    return;
  }
}

}  // namespace

void InitLocalVideo() {
  uint8_t mode = VideoBios(0x0F00, 0, 0).AL();
  TextSegment = mode == 7 ? pc::MonoSegment : pc::ColourSegment;
  SnowWait = ClassifyAdapter(mode) == Cga;
}

void StoreTextCells(uint16_t segment, std::string_view text, int row, int column, uint8_t attribute,
                    bool waitForRetrace) {
  // Offsets run in 16 bits, as a segment's do.
  uint16_t offset = static_cast<uint16_t>((row - 1) * pc::ScreenColumns * 2 + (column - 1) * 2);
  for (unsigned char ch : text) {
    if (waitForRetrace) WaitForRetrace();
    pc::StoreVideoWord(segment, offset, static_cast<uint16_t>(attribute << 8 | ch));
    offset += 2;
  }
}

void FastWrite(std::string_view text, int row, int column, uint8_t attribute) {
  StoreTextCells(TextSegment, text, row, column, attribute, SnowWait);
}
