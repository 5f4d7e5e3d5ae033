// Small operations on an open port: bounded output drain, free room, the
// carrier, DTR and RTS, and option bits.
#pragma once
#include <cstdint>

#include "serial/port.h"
#include "serial/tick_timer.h"

bool TimeoutOrAbort(PortRef port, const EventTimer& timer);
uint16_t OutputFree(PortRef port);
uint16_t OutputUsed(PortRef port);
void DrainOutput(PortRef port, uint16_t ticks);
void SetDTR(PortRef port, bool state);
void SetRTS(PortRef port, bool state);
uint8_t FetchModemStatus(PortRef port, uint8_t keepMask);
bool CarrierDetect(PortRef port);
void ClearOptions(PortRef port, uint16_t mask);
