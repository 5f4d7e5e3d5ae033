// A host line over in-memory queues, for tests: the test plays the far end
// (the caller's modem) and watches what the UART does to the line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/line.h"

namespace pc::testing {

struct MemoryLine {
  std::string Incoming;  // typed by the caller, not yet read by the UART (front first)
  std::string Sent;       // the bytes the UART wrote (less the unrecorded), in order; a test may clear it
  int Writes = 0;         // calls of the line's Write
  int64_t LastWriteAt = -1;  // host time of the last call of Write
  size_t Unrecorded = 0;  // bytes still to be taken without being recorded in Sent
  uint8_t Inputs = LineDcd | LineDsr | LineCts;  // the modem inputs the UART reads
  size_t WriteRoom = SIZE_MAX;  // bytes the far end still accepts (0: it stopped reading)
  int WriteFd = -1;  // the descriptor the line offers to watch for room (a test may set one)
  // As the UART last set them.
  bool Dtr = false;
  bool Rts = false;
  int32_t Baud = 0;  // 0 until a frame is set, or for a divisor of 0
  uint8_t Lcr = 0;
  int FrameChanges = 0;
  int Breaks = 0;
  bool Closed = false;
};

// A new line, kept until the process ends (so no UART outlives it): DCD, DSR
// and CTS up, accepting every write, DTR and RTS down. It has no read
// descriptor, and no write descriptor until the test gives it one.
MemoryLine& NewMemoryLine();
// The pc::Line to attach to a UART.
Line LineOf(MemoryLine& line);

// The caller types these bytes.
void Type(MemoryLine& line, std::string_view bytes);
// Raises or drops modem inputs (LineCts, LineDsr, LineRi, LineDcd; several may be ORed).
void SetInputs(MemoryLine& line, uint8_t inputs, bool on);
// The caller hangs up: DCD drops (bytes already typed stay readable).
void HangUp(MemoryLine& line);
// The far end stops reading (every write accepts 0 bytes), and reads again.
void StopAccepting(MemoryLine& line);
void ResumeAccepting(MemoryLine& line);
// The far end stops reading as a caller that stopped long ago leaves it: the
// idle UART at `base` on this line has a full line buffer of earlier output,
// so the next byte written to THR is held. What it had sent before reaches
// Sent first; the earlier output is taken, unrecorded, once the far end reads
// again. No fake time passes.
void StallTransmitter(MemoryLine& line, uint16_t base);

}  // namespace pc::testing
