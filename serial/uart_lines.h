// A UART's registers, its detection and FIFO control, and the line and
// modem-line settings.
#pragma once
#include <cstdint>

#include "pc/uart_registers.h"
#include "serial/port.h"

// The interrupts a port runs with while its transmitter is idle.
constexpr uint8_t IerNoTransmit = pc::IerReceived | pc::IerLineStatus | pc::IerModemStatus;

// Parity codes 0..4.
constexpr const char* ParityName[5] = {"None", "Odd", "Even", "Mark", "Space"};

// What DetectUart finds at an address, and each answer's name.
enum UartFound : uint8_t { NoUart = 0, Found8250B = 1, Found16450 = 2, Found16550 = 3, Found16550A = 4 };
constexpr const char* UartTypeName[5] = {"No UART", "8250B", "8250A/16450", "16550", "16550A"};

void SetLine(PortRef port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void GetLine(PortRef port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits, bool fromUart);
void SetModemLines(PortRef port, bool dtr, bool rts);
void GetModemLines(PortRef port, bool& dtr, bool& rts);
void SendBreak(PortRef port);

bool UartPresent(uint16_t base);
bool InterruptEnableTest(uint16_t base);
UartFound DetectUart(uint16_t base, bool check);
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
