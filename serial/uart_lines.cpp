// Probing a UART, its FIFO, and programming the bit rate, the character frame
// and the modem-control lines.
#include "serial/uart_lines.h"

#include "pc/cpu.h"
#include "pc/ports.h"

namespace {

constexpr int32_t DivisorClock = 115200;
constexpr uint8_t ScratchProbe = 0xF0;

uint8_t ParityBits(uint8_t parity) {
  using pc::LcrParity, pc::LcrEvenParity, pc::LcrStickParity;
  // None, odd, even, mark (stick, odd), space (stick, even).
  constexpr uint8_t bits[5] = {0, LcrParity, LcrParity | LcrEvenParity, LcrParity | LcrStickParity,
                               LcrParity | LcrEvenParity | LcrStickParity};
  return parity < 5 ? bits[parity] : 0;  // an unknown code sends no parity
}

}  // namespace

void WaitLineStatus(uint16_t base, uint8_t bits) {
  for (int reads = 0; reads < 30000; ++reads)
    if (pc::In(base + pc::UartLsr) & bits) return;
}

void DiscardUartStatus(uint16_t base) {
  pc::In(base + pc::UartLsr);
  pc::In(base + pc::UartMsr);
  pc::In(base + pc::UartData);
  pc::In(base + pc::UartIir);
}

void RefreshUartStatus(PortRef port) {
  port->LsrCopy = pc::In(port->Base + pc::UartLsr);
  port->MsrCopy = pc::In(port->Base + pc::UartMsr);
  pc::In(port->Base + pc::UartData);
  pc::In(port->Base + pc::UartIir);
}

// Bits that read 0 on every chip of the family: IER's top half, IIR bits 4-5
// and MCR bits 5-7. Where nothing answers, every register reads FFh.
bool UartPresent(uint16_t base) {
  return (pc::In(base + pc::UartIer) & 0xF0) == 0 && (pc::In(base + pc::UartIir) & 0x30) == 0 &&
         (pc::In(base + pc::UartMcr) & 0xE0) == 0;
}

bool InterruptEnableTest(uint16_t base) {
  uint8_t saved = pc::In(base + pc::UartIer);
  pc::Out(base + pc::UartIer, 0);
  uint8_t readBack = pc::In(base + pc::UartIer);
  pc::Out(base + pc::UartIer, saved);
  return readBack == 0;
}

// Without a scratch register it is an 8250B; otherwise switching the FIFO on
// shows in IIR's top bits which chip it is. A FIFO found off is switched off
// again.
UartFound DetectUart(uint16_t base, bool check) {
  // The read-only test runs before the one that writes. With check false neither runs, so the
  // answer is never NoUart.
  if (check && (!UartPresent(base) || !InterruptEnableTest(base))) return NoUart;
  uint8_t scratch = pc::In(base + pc::UartScratch);
  pc::Out(base + pc::UartScratch, ScratchProbe);
  if (pc::In(base + pc::UartScratch) != ScratchProbe) return Found8250B;
  pc::Out(base + pc::UartScratch, scratch);
  uint8_t before = pc::In(base + pc::UartIir);
  pc::Out(base + pc::UartFcr, pc::FcrTrigger14 | pc::FcrEnable);
  // Read while the FIFO is on, because the switch-off below would clear the bits the answer is
  // taken from.
  uint8_t after = pc::In(base + pc::UartIir);
  if ((before & pc::IirFifoBits) != pc::IirFifo16550A) {
    pc::Out(base + pc::UartFcr, pc::FcrEnable);
    pc::Out(base + pc::UartFcr, 0);
  }
  switch (after & pc::IirFifoBits) {
    case pc::IirFifo16550: return Found16550;
    case pc::IirFifo16550A: return Found16550A;
    default: return Found16450;  // 01 names no FIFO chip, so it counts as none
  }
}

void SetFifo(uint16_t base, bool enable, uint8_t level) {
  uint8_t code = 0;
  // The level rounds down to a trigger the chip has: 10 gives 8, below 4 gives 1, and 14 or more
  // gives 14. With enable false it is ignored.
  if (enable)
    code = pc::FcrEnable |
           (level < 4 ? pc::FcrTrigger1 : level < 8 ? pc::FcrTrigger4 : level < 14 ? pc::FcrTrigger8 : pc::FcrTrigger14);
  pc::Out(base + pc::UartFcr, pc::FcrEnable);
  pc::Out(base + pc::UartFcr, code);
}

// Rate 0 leaves the divisor, Baud and the gathered status bits alone and sets only the frame. A
// rate out of range returns before any line setting changes.
void SetLine(PortRef port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  PortStatus = 0;
  uint16_t base = port->Base;
  if (baud != 0) {
    if (baud < 110 || baud > DivisorClock) {
      ReportError(port, StatusBadBaud);
      return;
    }
    // Rounds down: 110 gives 1047. The lowest rate allowed keeps the divisor well within 16 bits.
    uint16_t divisor = DivisorClock / baud;
    // While DLAB is set the data and IER addresses reach the divisor latch, so an interrupt
    // handler using them would read or overwrite the divisor.
    bool wasEnabled = pc::DisableInterrupts();
    pc::Out(base + pc::UartLcr, pc::LcrDlab);
    pc::Out(base + pc::UartData, divisor & 0xFF);
    pc::Out(base + pc::UartIer, divisor >> 8);
    // LcrCopy still holds the old frame here; writing it closes the latch, and the new frame
    // follows below.
    pc::Out(base + pc::UartLcr, port->LcrCopy);
    pc::RestoreInterrupts(wasEnabled);
    port->Baud = baud;
  }
  // For 7 data bits, even parity and 1 stop bit: 18h | 02h | 0 = 1Ah.
  port->LcrCopy = ParityBits(parity) | ((dataBits - 5) & pc::LcrWordLength) | (stopBits == 2 ? pc::LcrTwoStopBits : 0);
  pc::Out(base + pc::UartLcr, port->LcrCopy);
  port->Parity = parity;
  port->DataBits = dataBits;
  port->StopBits = stopBits;
  if (baud != 0) RefreshUartStatus(port);
}

void GetLine(PortRef port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits, bool fromUart) {
  PortStatus = 0;
  if (fromUart) {
    uint16_t base = port->Base;
    bool wasEnabled = pc::DisableInterrupts();
    // Writing DLAB alone to LCR below drops the frame for a moment, so the last character has to
    // leave first; with interrupts off no handler can load another.
    WaitLineStatus(base, pc::LsrTransmitterEmpty);
    uint8_t lcr = pc::In(base + pc::UartLcr);
    pc::Out(base + pc::UartLcr, pc::LcrDlab);
    uint8_t divisorLow = pc::In(base + pc::UartData);  // read first, then the high byte
    uint16_t divisor = divisorLow | pc::In(base + pc::UartIer) << 8;
    pc::Out(base + pc::UartLcr, lcr);
    pc::RestoreInterrupts(wasEnabled);
    uint8_t parityBits = (lcr >> 3) & 7;
    // Divisor 0 would divide by zero, so it reports 115200.
    port->Baud = divisor ? DivisorClock / divisor : DivisorClock;
    port->DataBits = (lcr & pc::LcrWordLength) + 5;
    port->StopBits = (lcr & pc::LcrTwoStopBits) ? 2 : 1;
    // Bit 0 is parity enable; with it set, the values 1, 3, 5 and 7 map to codes 1 to 4. LCR 1Bh
    // gives 3, hence 2, even.
    port->Parity = (parityBits & 1) ? (parityBits + 1) / 2 : 0;
  }
  baud = port->Baud;
  parity = port->Parity;
  dataBits = port->DataBits;
  stopBits = port->StopBits;
}

void SetModemLines(PortRef port, bool dtr, bool rts) {
  PortStatus = 0;
  // OUT2 goes out on every call because on a PC it gates the UART's interrupt line.
  port->McrCopy = pc::McrOut2 | (dtr ? pc::McrDtr : 0) | (rts ? pc::McrRts : 0);
  pc::Out(port->Base + pc::UartMcr, port->McrCopy);
}

void GetModemLines(PortRef port, bool& dtr, bool& rts) {
  PortStatus = 0;
  uint8_t mcr = pc::In(port->Base + pc::UartMcr);
  dtr = mcr & pc::McrDtr;
  rts = mcr & pc::McrRts;
  port->McrCopy = mcr;
}

void SendBreak(PortRef port) {
  PortStatus = 0;
  uint16_t base = port->Base;
  uint8_t lcr = pc::In(base + pc::UartLcr);
  // Off until the frame is back, so no handler can slip in a byte that the break would spoil.
  bool wasEnabled = pc::DisableInterrupts();
  WaitLineStatus(base, pc::LsrHoldingEmpty);
  pc::Out(base + pc::UartData, 0x00);
  // Holding empty means the NUL has moved on to the shift register; the break then lasts until it
  // is shifted out, about one character's time.
  WaitLineStatus(base, pc::LsrHoldingEmpty);
  pc::Out(base + pc::UartLcr, lcr | pc::LcrBreak);
  WaitLineStatus(base, pc::LsrTransmitterEmpty);
  pc::Out(base + pc::UartLcr, lcr);
  pc::RestoreInterrupts(wasEnabled);
}
