// A UART's registers, its detection and FIFO control, and the line and
// modem-line settings.
#pragma once
#include <cstdint>

#include "serial/port.h"

// Register offsets from a UART's base address; the divisor latch takes the
// places of UartData (low byte) and UartIer (high byte) while LCR has 0x80.
constexpr uint16_t UartData = 0;
constexpr uint16_t UartIer = 1;
constexpr uint16_t UartIir = 2;  // read
constexpr uint16_t UartFcr = 2;  // write
constexpr uint16_t UartLcr = 3;
constexpr uint16_t UartMcr = 4;
constexpr uint16_t UartLsr = 5;
constexpr uint16_t UartMsr = 6;
constexpr uint16_t UartScratch = 7;

// Register bits shared by the driver's parts.
constexpr uint8_t IerNoTransmit = 0x0D;  // received data, line status, modem status
constexpr uint8_t LcrDivisorLatch = 0x80;
constexpr uint8_t McrOut2 = 0x08;        // gates the UART's interrupt line
constexpr uint8_t LsrHoldingEmpty = 0x20;
constexpr uint8_t LsrTransmitterEmpty = 0x40;

// Parity codes 0..4 and UART types 0..4 (the answers of DetectUart).
constexpr const char* ParityName[5] = {"None", "Odd", "Even", "Mark", "Space"};
constexpr const char* UartTypeName[5] = {"No UART", "8250B", "8250A/16450", "16550", "16550A"};

void SetLine(PortRef port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void GetLine(PortRef port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits, bool fromUart);
void SetModemLines(PortRef port, bool dtr, bool rts);
void GetModemLines(PortRef port, bool& dtr, bool& rts);
void SendBreak(PortRef port);

bool UartPresent(uint16_t base);
bool InterruptEnableTest(uint16_t base);
uint8_t DetectUart(uint16_t base, bool check);
void SetFifo(uint16_t base, bool enable, uint8_t level);

// Reads LSR until one of the bits is set, at most 30000 times, so that a
// transmitter that never empties cannot stop the machine.
void WaitLineStatus(uint16_t base, uint8_t bits);

// Reads and discards LSR, MSR, the receive buffer and IIR, settling any
// interrupt the UART has pending.
void DiscardUartStatus(uint16_t base);
// The same, keeping fresh LSR and MSR readings in LsrCopy and MsrCopy in place
// of the accumulated bits.
void RefreshUartStatus(PortRef port);
