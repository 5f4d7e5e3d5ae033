// Switching line flow and XON/XOFF flow control and reporting their state.
#pragma once
#include <cstdint>

#include "serial/port.h"

void SetHardwareFlow(PortRef port, bool enable, uint16_t fullMark, uint16_t resumeMark, uint16_t options);
uint8_t HardwareFlowState(PortRef port);
void SetSoftwareFlow(PortRef port, bool enable, uint16_t fullMark, uint16_t resumeMark, uint8_t options);
uint8_t SoftwareFlowState(PortRef port);
void SetFlowChars(PortRef port, uint8_t xon, uint8_t xoff, bool resume);
