// The interrupt flag, the vector table and the software interrupt dispatch.
#include "pc/cpu.h"

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {

static bool interruptFlag = true;
static InterruptHandler vectors[256];

void ResetCpu() {
  interruptFlag = true;
  for (InterruptHandler& v : vectors) v = DefaultInterruptHandler;
}

bool DisableInterrupts() {
  bool was = interruptFlag;
  interruptFlag = false;
  return was;
}

void RestoreInterrupts(bool wasEnabled) {
  interruptFlag = wasEnabled;
  if (wasEnabled) ServiceAccess();
}

bool InterruptsEnabled() { return interruptFlag; }

InterruptHandler GetIntVec(uint8_t vector) { return vectors[vector]; }

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  vectors[vector] = handler != nullptr ? handler : DefaultInterruptHandler;
}

void DefaultInterruptHandler() {}

void DeliverInterrupt(uint8_t vector) {
  // As after a hardware interrupt: the flag is clear in the handler and the
  // flags saved on entry come back on return (also when Halt unwinds).
  struct FlagRestore {
    bool Saved;
    ~FlagRestore() { interruptFlag = Saved; }
  } restore{interruptFlag};
  interruptFlag = false;
  vectors[vector]();
}

void Intr(uint8_t number, Registers& regs) {
  switch (number) {
    case 0x10: VideoBios(regs); break;
    case 0x15: SystemServices(regs); break;
    default: break;
  }
}

}  // namespace pc
