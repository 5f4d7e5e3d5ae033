// The master and slave 8259 of a PC/AT, edge-triggered, fully nested.
//
// Start state as the BIOS leaves it: master mask F8h (IRQ 0, 1 and the
// cascade on 2 open, 3..7 masked), slave mask FFh; a driver opens its own
// line. Reads of 20h/A0h answer the request register unless OCW3 selected
// the in-service register.
#include "pc/pic.h"

#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/ports.h"

namespace pc {

namespace {
struct Pic {
  uint8_t Request = 0, InService = 0, Mask = 0;
  uint8_t Lines = 0;  // input levels, for edge detection
  uint8_t VectorBase = 0;
  bool ReadInService = false;
  int InitStep = 0;  // ICW2..ICW4 still expected after an ICW1 (0: none)
  bool ExpectIcw4 = false;
};
Pic master, slave;
constexpr uint8_t CascadeBit = 1 << 2;

// Highest-priority bit of a set (bit 0 first), or -1.
int Highest(uint8_t bits) { return bits != 0 ? __builtin_ctz(bits) : -1; }

// The input a controller would acknowledge now: an unmasked request ranked
// above everything in service (-1 when none).
int Pending(const Pic& p, uint8_t request) {
  int req = Highest(request & ~p.Mask);
  int busy = Highest(p.InService);
  return req >= 0 && (busy < 0 || req < busy) ? req : -1;
}

// The master sees the slave's output on its cascade input.
uint8_t MasterRequests() {
  return master.Request | (Pending(slave, slave.Request) >= 0 ? CascadeBit : 0);
}

uint8_t ReadPort(void* device, uint16_t offset) {
  Pic& p = *static_cast<Pic*>(device);
  if (offset == 1) return p.Mask;
  if (p.ReadInService) return p.InService;
  return &p == &master ? MasterRequests() : p.Request;
}

void WriteCommand(Pic& p, uint8_t value) {
  if (value & 0x10) {  // ICW1
    p.Request = p.InService = p.Mask = 0;
    p.Lines = 0;
    p.ReadInService = false;
    p.InitStep = 2;
    p.ExpectIcw4 = value & 0x01;
  } else if (value & 0x08) {  // OCW3
    if (value & 0x02) p.ReadInService = value & 0x01;
  } else if ((value & 0xE0) == 0x20) {  // non-specific EOI
    int busy = Highest(p.InService);
    if (busy >= 0) p.InService &= ~(1 << busy);
  } else if ((value & 0xE0) == 0x60) {  // specific EOI
    p.InService &= ~(1 << (value & 7));
  }
}

void WriteData(Pic& p, uint8_t value) {
  switch (p.InitStep) {
    case 2: p.VectorBase = value & 0xF8; p.InitStep = 3; return;
    case 3: p.InitStep = p.ExpectIcw4 ? 4 : 0; return;
    case 4: p.InitStep = 0; return;
    default: p.Mask = value; return;
  }
}

void WritePort(void* device, uint16_t offset, uint8_t value) {
  Pic& p = *static_cast<Pic*>(device);
  if (offset == 0) WriteCommand(p, value);
  else WriteData(p, value);
  NoteActivity();
}

void Reset(Pic& p, uint8_t mask, uint8_t base) {
  p = Pic{};
  p.Mask = mask;
  p.VectorBase = base;
}
}  // namespace

void ResetPic() {
  Reset(master, 0xF8, 0x08);
  Reset(slave, 0xFF, 0x70);
  MapPorts(0x20, 2, {ReadPort, WritePort, &master});
  MapPorts(0xA0, 2, {ReadPort, WritePort, &slave});
}

void SetIrqLine(uint8_t irq, bool level) {
  if (irq > 15) return;
  Pic& p = irq < 8 ? master : slave;
  uint8_t bit = 1 << (irq & 7);
  if (level && !(p.Lines & bit)) {
    p.Request |= bit;
    NoteActivity();
  }
  p.Lines = level ? p.Lines | bit : p.Lines & ~bit;
}

bool InterruptDeliverable() { return Pending(master, MasterRequests()) >= 0; }

bool DeliverPendingInterrupts() {
  bool delivered = false;
  while (InterruptsEnabled()) {
    int irq = Pending(master, MasterRequests());
    if (irq < 0) break;
    uint8_t vector;
    master.InService |= 1 << irq;
    if (irq == 2 && !(master.Request & CascadeBit)) {
      int s = Pending(slave, slave.Request);
      slave.InService |= 1 << s;
      slave.Request &= ~(1 << s);
      vector = slave.VectorBase + s;
    } else {
      master.Request &= ~(1 << irq);
      vector = master.VectorBase + irq;
    }
    delivered = true;
    NoteActivity();
    DeliverInterrupt(vector);
  }
  return delivered;
}

}  // namespace pc
