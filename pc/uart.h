// 8250-family UARTs bound to host lines.
#pragma once
#include <cstdint>
#include <string>

#include "pc/line.h"

namespace pc {

// The four chips of the family (pc/uart.cpp says how they differ).
enum class UartType : uint8_t { U8250B, U16450, U16550, U16550A };

// Puts a UART of the type at the base address, its interrupt line on irq,
// its line to the host behind it; maps its eight ports and opens the line
// (pc/line.h). THR holds a byte while the line's buffer has no room for it.
// The description says in a few words what the line is on the host ("telnet
// on fd 5"), for the log.
void AttachUart(uint16_t base, uint8_t irq, UartType type, Line line, std::string description = {});
// The description of the line behind the UART at that base address; "" when
// no UART is there.
std::string UartLineDescription(uint16_t base);
// Removes every UART and closes their lines, which first get a little time to
// send what they still hold (at the end of a run).
void DetachAllUarts();

}  // namespace pc
