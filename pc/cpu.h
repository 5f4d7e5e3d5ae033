// The processor's interrupt flag, the interrupt vector table and the software
// interrupt call into the BIOS services the door uses.
#pragma once
#include <cstdint>

namespace pc {

using InterruptHandler = void (*)();

// Clears the interrupt flag; answers whether it was set.
bool DisableInterrupts();
// Puts the flag back as DisableInterrupts answered; setting it is a service
// point, so a pending interrupt is delivered at once.
void RestoreInterrupts(bool wasEnabled);
bool InterruptsEnabled();

// The 256 vectors; each starts at the default handler, which just returns.
InterruptHandler GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptHandler handler);
void DefaultInterruptHandler();

// Flag set, every vector at the default handler; done by Boot.
void ResetCpu();

// Runs the handler in a vector as a hardware interrupt: the flag is clear
// while it runs and set again afterwards. Used by the interrupt controllers.
void DeliverInterrupt(uint8_t vector);

// Registers for a software interrupt call.
struct Registers {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, SI = 0, DI = 0, ES = 0;
  bool Carry = false;
  uint8_t AL() const { return AX & 0xFF; }
  uint8_t AH() const { return AX >> 8; }
  uint8_t BL() const { return BX & 0xFF; }
  uint8_t BH() const { return BX >> 8; }
};

// INT n: 10h video BIOS (pc/video.h), 15h system services (pc/bios.h).
// Unhandled services return unchanged.
void Intr(uint8_t number, Registers& regs);

}  // namespace pc
