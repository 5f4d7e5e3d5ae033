// 8250-family UARTs bound to host lines.
#pragma once
#include <cstdint>
#include <string>

#include "pc/line.h"

namespace pc {

enum class UartType : uint8_t { U8250B, U16450, U16550, U16550A };

// Bytes a UART keeps for its line while the line has not taken them; with
// that many waiting, THR holds the next byte.
constexpr int UartWireBytes = 4096;

// Puts a UART of the type at the base address, its interrupt line on irq,
// its line to the host behind it; maps its eight ports and watches the line.
// What the program sends reaches the line at the next host poll, a burst in
// one write. The description says in a few words what the line is on the
// host ("telnet on fd 5"), for the log.
void AttachUart(uint16_t base, uint8_t irq, UartType type, Line line, std::string description = {});
// The description of the line behind the UART at that base address; "" when
// no UART is there.
std::string UartLineDescription(uint16_t base);
// Removes every UART and closes their lines (at the end of a run).
void DetachAllUarts();

}  // namespace pc
