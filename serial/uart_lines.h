// A UART's registers, its detection and FIFO control, and the line and
// modem-line settings.
#pragma once
#include <cstdint>

#include "serial/port.h"

void SetLine(PortRef port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void GetLine(PortRef port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits, bool fromUart);
void SetModemLines(PortRef port, bool dtr, bool rts);
void GetModemLines(PortRef port, bool& dtr, bool& rts);
void SendBreak(PortRef port);

bool UartPresent(uint16_t base);
bool InterruptEnableTest(uint16_t base);
uint8_t DetectUart(uint16_t base, bool check);
void SetFifo(uint16_t base, bool enable, uint8_t level);
