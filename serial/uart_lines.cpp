// Probing a UART, its FIFO, and programming the bit rate, the character frame
// and the modem-control lines.
#include "serial/uart_lines.h"

#include "pc/cpu.h"
#include "pc/ports.h"

namespace {

constexpr int32_t DivisorClock = 115200;
constexpr uint8_t LcrBreak = 0x40;

uint8_t ParityBits(uint8_t parity) {
  constexpr uint8_t bits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};
  return parity < 5 ? bits[parity] : 0x00;  // an unknown code sends no parity
}

}  // namespace

void WaitLineStatus(uint16_t base, uint8_t bits) {
  for (int reads = 0; reads < 30000; ++reads)
    if (pc::In(base + UartLsr) & bits) return;
}

void DiscardUartStatus(uint16_t base) {
  pc::In(base + UartLsr);
  pc::In(base + UartMsr);
  pc::In(base + UartData);
  pc::In(base + UartIir);
}

void RefreshUartStatus(PortRef port) {
  port->LsrCopy = pc::In(port->Base + UartLsr);
  port->MsrCopy = pc::In(port->Base + UartMsr);
  pc::In(port->Base + UartData);
  pc::In(port->Base + UartIir);
}

bool UartPresent(uint16_t base) {
  return (pc::In(base + UartIer) & 0xF0) == 0 && (pc::In(base + UartIir) & 0x30) == 0 &&
         (pc::In(base + UartMcr) & 0xE0) == 0;
}

bool InterruptEnableTest(uint16_t base) {
  uint8_t saved = pc::In(base + UartIer);
  pc::Out(base + UartIer, 0);
  uint8_t readBack = pc::In(base + UartIer);
  pc::Out(base + UartIer, saved);
  return readBack == 0;
}

uint8_t DetectUart(uint16_t base, bool check) {
  if (check && (!UartPresent(base) || !InterruptEnableTest(base))) return 0;
  uint8_t scratch = pc::In(base + UartScratch);
  pc::Out(base + UartScratch, 0xF0);
  if (pc::In(base + UartScratch) != 0xF0) return 1;
  pc::Out(base + UartScratch, scratch);
  uint8_t before = pc::In(base + UartIir);
  pc::Out(base + UartFcr, 0xC1);
  uint8_t after = pc::In(base + UartIir);
  if ((before & 0xC0) != 0xC0) {
    pc::Out(base + UartFcr, 0x01);
    pc::Out(base + UartFcr, 0x00);
  }
  switch (after >> 6) {
    case 2: return 3;
    case 3: return 4;
    default: return 2;  // 01 names no FIFO chip, so it counts as none
  }
}

void SetFifo(uint16_t base, bool enable, uint8_t level) {
  uint8_t code = 0x00;
  if (enable) code = level < 4 ? 0x01 : level < 8 ? 0x41 : level < 14 ? 0x81 : 0xC1;
  pc::Out(base + UartFcr, 0x01);
  pc::Out(base + UartFcr, code);
}

void SetLine(PortRef port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  PortStatus = 0;
  uint16_t base = port->Base;
  if (baud != 0) {
    if (baud < 110 || baud > DivisorClock) {
      ReportError(port, StatusBadBaud);
      return;
    }
    uint16_t divisor = DivisorClock / baud;
    bool wasEnabled = pc::DisableInterrupts();
    pc::Out(base + UartLcr, LcrDivisorLatch);
    pc::Out(base + UartData, divisor & 0xFF);
    pc::Out(base + UartIer, divisor >> 8);
    pc::Out(base + UartLcr, port->LcrCopy);
    pc::RestoreInterrupts(wasEnabled);
    port->Baud = baud;
  }
  port->LcrCopy = ParityBits(parity) | ((dataBits - 5) & 0x03) | (stopBits == 2 ? 0x04 : 0x00);
  pc::Out(base + UartLcr, port->LcrCopy);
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
    WaitLineStatus(base, LsrTransmitterEmpty);
    uint8_t lcr = pc::In(base + UartLcr);
    pc::Out(base + UartLcr, LcrDivisorLatch);
    uint8_t divisorLow = pc::In(base + UartData);  // read first, then the high byte
    uint16_t divisor = divisorLow | pc::In(base + UartIer) << 8;
    pc::Out(base + UartLcr, lcr);
    pc::RestoreInterrupts(wasEnabled);
    uint8_t parityBits = (lcr >> 3) & 7;
    port->Baud = divisor ? DivisorClock / divisor : DivisorClock;
    port->DataBits = (lcr & 3) + 5;
    port->StopBits = (lcr & 0x04) ? 2 : 1;
    port->Parity = (parityBits & 1) ? (parityBits + 1) / 2 : 0;
  }
  baud = port->Baud;
  parity = port->Parity;
  dataBits = port->DataBits;
  stopBits = port->StopBits;
}

void SetModemLines(PortRef port, bool dtr, bool rts) {
  PortStatus = 0;
  port->McrCopy = McrOut2 | (dtr ? 0x01 : 0x00) | (rts ? 0x02 : 0x00);
  pc::Out(port->Base + UartMcr, port->McrCopy);
}

void GetModemLines(PortRef port, bool& dtr, bool& rts) {
  PortStatus = 0;
  uint8_t mcr = pc::In(port->Base + UartMcr);
  dtr = mcr & 0x01;
  rts = mcr & 0x02;
  port->McrCopy = mcr;
}

void SendBreak(PortRef port) {
  PortStatus = 0;
  uint16_t base = port->Base;
  uint8_t lcr = pc::In(base + UartLcr);
  bool wasEnabled = pc::DisableInterrupts();
  WaitLineStatus(base, LsrHoldingEmpty);
  pc::Out(base + UartData, 0x00);
  WaitLineStatus(base, LsrHoldingEmpty);
  pc::Out(base + UartLcr, lcr | LcrBreak);
  WaitLineStatus(base, LsrTransmitterEmpty);
  pc::Out(base + UartLcr, lcr);
  pc::RestoreInterrupts(wasEnabled);
}
