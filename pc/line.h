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
  // Descriptor to watch for incoming bytes and hang-ups (-1: none). Both
  // descriptors are taken when the line is attached; ReadFd is asked again
  // at every host poll. While nothing can come in (the caller gone, its
  // descriptor readable for ever at its end) it answers -1 and the
  // descriptor is not watched, so the machine sleeps instead of spinning.
  int (*ReadFd)(void* line);
  // Descriptor to watch once the line has refused bytes that still wait to
  // be written (-1: none).
  int (*WriteFd)(void* line);
  // Moves up to max received bytes into buf without blocking; answers how
  // many (0 when none is there). A hang-up shows in ModemInputs. The UART
  // asks only for as many bytes as it has receive space for.
  size_t (*Read)(void* line, uint8_t* buf, size_t max);
  // Hands bytes to the host without blocking; answers how many it accepted.
  // While DCD is up the UART holds what was not accepted and offers it again
  // at later service points; without DCD it drops it.
  size_t (*Write)(void* line, const uint8_t* buf, size_t count);
  // CTS, DSR, RI and DCD as they are now; asked at every service point.
  uint8_t (*ModemInputs)(void* line);
  // DTR and RTS, whenever either changes (both down in loop-back).
  void (*SetModemOutputs)(void* line, bool dtr, bool rts);
  // Bit rate (0: divisor 0) and the LCR frame bits (word length, stop bits,
  // parity: LCR AND 3Fh), whenever the program has changed either and the
  // divisor latch is closed.
  void (*SetFrame)(void* line, int32_t baud, uint8_t lcr);
  // The program has set the LCR break bit.
  void (*SendBreak)(void* line);
  void (*Close)(void* line);
  // Whether the line holds bytes it has accepted but not handed to the host
  // yet (a filter's translated output); null for a line that never does.
  // While it holds some, the UART watches WriteFd and calls Write (with no
  // new bytes when it has none) whenever the descriptor is writable.
  bool (*Holding)(void* line) = nullptr;
};

struct Line {
  const LineOps* Ops = nullptr;
  void* State = nullptr;
};

}  // namespace pc
