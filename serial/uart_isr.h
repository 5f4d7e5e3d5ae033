// Interrupt service and the two rings of each port.
#pragma once
#include <cstdint>

#include "pc/cpu.h"
#include "serial/port.h"

// The four interrupt entries, numbered 1..4 (index 0 unused): entry k serves
// the port listed in PortSlots[k].
extern const pc::InterruptHandler InterruptEntries[5];

// The handler body: serves every pending cause of the port's UART, then
// acknowledges the interrupt controllers. Runs with interrupts disabled.
void ServicePort(PortRef port);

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
