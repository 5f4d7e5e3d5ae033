// A host line behind a UART: what a serial line, a socket or a terminal must
// offer so that the UART can carry a caller over it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// Modem inputs of a line, as the UART's MSR bits.
constexpr uint8_t LineCts = 0x10;
constexpr uint8_t LineDsr = 0x20;
constexpr uint8_t LineRi = 0x40;
constexpr uint8_t LineDcd = 0x80;

struct LineOps {
  // Descriptor to watch for incoming bytes and hang-ups (-1: none).
  int (*ReadFd)(void* line);
  // Descriptor to watch while bytes wait to be written (-1: none).
  int (*WriteFd)(void* line);
  // Moves up to max received bytes into buf without blocking; answers how
  // many (0 when none is there). A hang-up shows in ModemInputs.
  size_t (*Read)(void* line, uint8_t* buf, size_t max);
  // Hands bytes to the host without blocking; answers how many it accepted.
  size_t (*Write)(void* line, const uint8_t* buf, size_t count);
  // CTS, DSR, RI and DCD as they are now.
  uint8_t (*ModemInputs)(void* line);
  void (*SetModemOutputs)(void* line, bool dtr, bool rts);
  // Bit rate (0: unknown divisor) and the LCR frame bits.
  void (*SetFrame)(void* line, int32_t baud, uint8_t lcr);
  void (*SendBreak)(void* line);
  void (*Close)(void* line);
};

struct Line {
  const LineOps* Ops = nullptr;
  void* State = nullptr;
};

}  // namespace pc
