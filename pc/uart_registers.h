// The 8250 family's registers and bits by their datasheet names: the offsets
// from a UART's base address and what each bit of each register means. The
// chip model and the serial driver both speak in these.
#pragma once
#include <cstdint>

namespace pc {

// Register offsets. While LCR has DLAB set, the divisor latch takes the
// places of UartData (low byte) and UartIer (high byte).
constexpr uint16_t UartData = 0;  // RBR on read, THR on write
constexpr uint16_t UartIer = 1;
constexpr uint16_t UartIir = 2;  // read
constexpr uint16_t UartFcr = 2;  // write
constexpr uint16_t UartLcr = 3;
constexpr uint16_t UartMcr = 4;
constexpr uint16_t UartLsr = 5;
constexpr uint16_t UartMsr = 6;
constexpr uint16_t UartScratch = 7;
constexpr uint16_t UartPorts = 8;

// IER: which causes may interrupt.
constexpr uint8_t IerReceived = 0x01;
constexpr uint8_t IerTransmitEmpty = 0x02;
constexpr uint8_t IerLineStatus = 0x04;
constexpr uint8_t IerModemStatus = 0x08;

// IIR: the pending cause of highest priority (bits 0-3), and in bits 6-7
// whether the FIFO is on.
constexpr uint8_t IirModemStatus = 0x00;
constexpr uint8_t IirNone = 0x01;
constexpr uint8_t IirTransmitEmpty = 0x02;
constexpr uint8_t IirReceived = 0x04;
constexpr uint8_t IirLineStatus = 0x06;
constexpr uint8_t IirTimeout = 0x0C;  // received data below the trigger, untouched for a while
constexpr uint8_t IirCause = 0x06;    // the cause without the time-out bit
constexpr uint8_t IirFifoBits = 0xC0;
constexpr uint8_t IirFifo16550 = 0x80;   // FIFO on, in a 16550
constexpr uint8_t IirFifo16550A = 0xC0;  // FIFO on, in a 16550A

// FCR: bit 0 switches the FIFOs on; bits 1 and 2 empty one; bits 6-7 set the
// receive trigger level.
constexpr uint8_t FcrEnable = 0x01;
constexpr uint8_t FcrClearReceive = 0x02;
constexpr uint8_t FcrClearTransmit = 0x04;
constexpr uint8_t FcrTrigger1 = 0x00;
constexpr uint8_t FcrTrigger4 = 0x40;
constexpr uint8_t FcrTrigger8 = 0x80;
constexpr uint8_t FcrTrigger14 = 0xC0;

// LCR: word length less 5 (bits 0-1), two stop bits, parity, even parity,
// stick parity, break, and the divisor latch access bit.
constexpr uint8_t LcrWordLength = 0x03;
constexpr uint8_t LcrTwoStopBits = 0x04;
constexpr uint8_t LcrParity = 0x08;
constexpr uint8_t LcrEvenParity = 0x10;
constexpr uint8_t LcrStickParity = 0x20;
constexpr uint8_t LcrBreak = 0x40;
constexpr uint8_t LcrDlab = 0x80;

// MCR: the modem outputs, OUT2 (which gates the interrupt line on a PC) and
// loop-back.
constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t McrOut1 = 0x04;
constexpr uint8_t McrOut2 = 0x08;
constexpr uint8_t McrLoop = 0x10;

// LSR.
constexpr uint8_t LsrDataReady = 0x01;
constexpr uint8_t LsrOverrun = 0x02;
constexpr uint8_t LsrParityError = 0x04;
constexpr uint8_t LsrFramingError = 0x08;
constexpr uint8_t LsrBreak = 0x10;
constexpr uint8_t LsrHoldingEmpty = 0x20;      // THRE
constexpr uint8_t LsrTransmitterEmpty = 0x40;  // TEMT: THR and the shift register

// MSR: the changes since MSR was last read (low half); the inputs themselves
// (high half) are pc::LineCts .. pc::LineDcd.
constexpr uint8_t MsrCtsChanged = 0x01;
constexpr uint8_t MsrDsrChanged = 0x02;
constexpr uint8_t MsrRingEnded = 0x04;
constexpr uint8_t MsrDcdChanged = 0x08;
constexpr uint8_t MsrChanges = 0x0F;

}  // namespace pc
