// Interrupt service and the two rings of each port.
#pragma once
#include <cstdint>

#include "serial/port.h"

void GetChar(PortRef port, uint8_t& ch);
void PeekChar(PortRef port, uint8_t& ch, uint16_t index);
void PutChar(PortRef port, uint8_t ch);
void StartTransmit(PortRef port);
bool CharReady(PortRef port);
bool TransmitReady(PortRef port);
uint8_t LineStatus(PortRef port);
uint8_t ModemStatus(PortRef port);
void BufferStatus(PortRef port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed, uint16_t& outUsed);
void FlushBuffers(PortRef port, bool flushIn, bool flushOut);
