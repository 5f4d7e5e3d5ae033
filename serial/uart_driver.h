// The UART driver's installation, the default port tables, and opening and
// closing ports.
#pragma once
#include <array>
#include <cstdint>

#include "serial/port.h"

extern uint8_t AltPortMode;
extern std::array<uint16_t, 8> PortBase;
extern std::array<uint8_t, 8> PortIrq;
extern std::array<uint8_t, 8> PortVector;
extern bool EntryInUse[5];  // entries 1..4

// Start-up: the UART operations into every driver entry, the exit procedure,
// the interrupt entries.
void InitUartDriver();
// The default port tables and AltPortMode back, no entry in use, as at start.
void ResetUartDriver();

void InitPort(PortRef& port, uint8_t comIndex, uint16_t inSize, uint16_t outSize);
void OpenPort(PortRef& port, uint8_t comIndex, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits,
              uint16_t inSize, uint16_t outSize, uint16_t options);
void DonePort(PortRef& port);
void ActivatePort(PortRef port, bool hookVector);
void DeactivatePort(PortRef port, bool restoreVector);
void SaveUart(PortRef port, UartRegisters& regs);
void RestoreUart(PortRef port, const UartRegisters& regs);
void SetPortDefaults(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector);
bool IsMicroChannel();
