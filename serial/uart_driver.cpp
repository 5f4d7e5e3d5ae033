// The UART driver: its installation into the driver table, the default port
// tables, opening and closing ports, interrupt activation and the UART state
// saved at open.
#include "serial/uart_driver.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/program.h"
#include "serial/flow.h"
#include "serial/uart_isr.h"
#include "serial/uart_lines.h"

namespace {
// Opens, activates and closes UART ports, and keeps the tables that say where each port lives.
// InitUartDriver must run after InitPortTable, which would otherwise put stubs over its entries.
// InitPort builds a record, probes and saves the UART, claims a slot and an interrupt entry, and
// only then lets interrupts in; DonePort undoes this in reverse. Base and vector are copied into
// the record at opening, while ActivatePort reads the IRQ from its table again. Code that changes
// the divisor or the interrupt set-up runs with interrupts disabled.
constexpr uint8_t DefaultAltPortMode = 2;
constexpr std::array<uint16_t, 8> DefaultPortBase = {0x03F8, 0x02F8, 0x03E8, 0x02E8, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr std::array<uint8_t, 8> DefaultPortIrq = {4, 3, 4, 3, 3, 3, 3, 3};
// IRQs 0 to 7 arrive at vectors 8 to 15, so IRQ 4 pairs with 0x0C and IRQ 3 with 0x0B; keep both
// tables in step.
constexpr std::array<uint8_t, 8> DefaultPortVector = {0x0C, 0x0B, 0x0C, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};
}  // namespace

uint8_t AltPortMode = DefaultAltPortMode;
std::array<uint16_t, 8> PortBase = DefaultPortBase;
std::array<uint8_t, 8> PortIrq = DefaultPortIrq;
std::array<uint8_t, 8> PortVector = DefaultPortVector;
// Indexed by EntryIndex, which runs from 1 to 4; element 0 is unused.
bool EntryInUse[5];

namespace {

constexpr int ComIndexCount = 8;
constexpr int EntryCount = 4;
// The second interrupt controller reports through IRQ 2 of the first, so this bit must be unmasked
// as well for IRQs 8 to 15.
constexpr uint8_t CascadeLine = 0x04;

pc::ExitProcedure PreviousExitProc;

// Only steps out of the chain. Closing the ports is left to the procedure InitPortTable hooked
// earlier, which runs next.
void UnchainAtExit() { pc::ExitProc = PreviousExitProc; }

// The alternative settings of ComIndex 2 and 3.
struct PortSetting {
  uint16_t Base;
  uint8_t Irq, Vector;
};
constexpr PortSetting MicroChannelSet[2] = {{0x3220, 3, 0x0B}, {0x3228, 3, 0x0B}};
constexpr PortSetting StandardSet[2] = {{0x03E8, 4, 0x0C}, {0x02E8, 3, 0x0B}};

// Takes only comIndex 2 or 3, since it indexes a two-element set. It overwrites the table entries
// at each opening, so values from SetPortDefaults last for these two only when AltPortMode is
// outside 0 to 2.
void ApplyAltPortMode(uint8_t comIndex) {
  const PortSetting* set;
  switch (AltPortMode) {
    case 0: set = MicroChannelSet; break;
    case 1: set = StandardSet; break;
    case 2: set = IsMicroChannel() ? MicroChannelSet : StandardSet; break;
    default: return;
  }
  const PortSetting& s = set[comIndex - 2];
  PortBase[comIndex] = s.Base;
  PortIrq[comIndex] = s.Irq;
  PortVector[comIndex] = s.Vector;
}

// The interrupt controller's mask register and the bit of an IRQ line; an IRQ
// above 15 has no controller and gets no bit.
struct IrqMask {
  uint16_t Port;
  uint8_t Bit;
};
// IRQ 10, for example, gives port 0xA1 and bit 0x04. A zero bit makes the later mask updates write
// back what they read.
IrqMask MaskOf(uint8_t irq) {
  if (irq < 8) return {0x21, uint8_t(1 << irq)};
  if (irq < 16) return {0xA1, uint8_t(1 << (irq - 8))};
  return {0x21, 0};
}

void SaveUartRegisters(uint16_t base, UartRegisters& regs) {
  regs.Ier = pc::In(base + UartIer);
  regs.Mcr = pc::In(base + UartMcr);
  regs.Lcr = pc::In(base + UartLcr);
  // While the divisor latch is open, the data and interrupt-enable addresses reach the divisor. A
  // handler running then would read the wrong registers, and Ier must already have been read.
  bool wasEnabled = pc::DisableInterrupts();
  pc::Out(base + UartLcr, regs.Lcr | LcrDivisorLatch);
  regs.DivisorLow = pc::In(base + UartData);
  regs.DivisorHigh = pc::In(base + UartIer);
  pc::Out(base + UartLcr, regs.Lcr);
  pc::RestoreInterrupts(wasEnabled);
  if (DetectUart(base, false) == 4) regs.FifoState = pc::In(base + UartIir);
  // The vector is not part of the UART, so it is found through the table by base address; with no
  // match SavedVector keeps its old value.
  for (int i = 0; i < ComIndexCount; ++i) {
    if (PortBase[i] == base) {
      regs.SavedVector = pc::GetIntVec(PortVector[i]);
      break;
    }
  }
}

void RestoreUartRegisters(uint16_t base, const UartRegisters& regs) {
  pc::Out(base + UartIer, regs.Ier);
  pc::Out(base + UartMcr, regs.Mcr);
  bool wasEnabled = pc::DisableInterrupts();
  pc::Out(base + UartLcr, regs.Lcr | LcrDivisorLatch);
  pc::Out(base + UartData, regs.DivisorLow);
  pc::Out(base + UartIer, regs.DivisorHigh);
  pc::Out(base + UartLcr, regs.Lcr);
  pc::RestoreInterrupts(wasEnabled);
  if (DetectUart(base, false) == 4) {
    // Both top bits of the saved identification register set mean that the FIFOs were on.
    if ((regs.FifoState & 0xC0) == 0xC0) SetFifo(base, true, 8);
    else SetFifo(base, false, 0);
  }
  for (int i = 0; i < ComIndexCount; ++i)
    if (PortBase[i] == base) pc::SetIntVec(PortVector[i], regs.SavedVector);
}

// Frees both rings and the record, and empties the reference.
void FreePort(PortRef& port) {
  // Everything needed is copied out before the record goes. FreeBlock skips null pointers, so a
  // record with one ring or none can be freed too.
  void* in = port->InBuf;
  void* out = port->OutBuf;
  void* record = port;
  uint16_t inSize = port->InSize, outSize = port->OutSize;
  port = nullptr;
  FreeBlock(in, inSize);
  FreeBlock(out, outSize);
  FreeBlock(record, sizeof(PortRecord));
}

// Takes the lowest empty slot and the lowest free interrupt entry.
bool TakeSlot(PortRef port) {
  int slot = 1;
  while (slot <= PortSlotCount && PortSlots[slot]) ++slot;
  int entry = 1;
  while (entry <= EntryCount && EntryInUse[entry]) ++entry;
  // Nothing has been marked yet, so a failure leaves no half-made claim. The four entries limit
  // the open ports to four, however many slots are empty.
  if (slot > PortSlotCount || entry > EntryCount) return false;
  EntryInUse[entry] = true;
  port->EntryIndex = entry;
  port->SlotIndex = slot;
  PortSlots[slot] = port;
  return true;
}

// Reads both indexes from the record, so it must run before FreePort.
void ReleaseSlot(PortRef port) {
  EntryInUse[port->EntryIndex] = false;
  PortSlots[port->SlotIndex] = nullptr;
}

}  // namespace

void InitUartDriver() {
  // The initialiser goes by position, so the order here must match the fields of PortDriver.
  Driver = PortDriver{OpenPort,          InitPort,        DonePort,        SetLine,        GetLine,
                      SetModemLines,     GetModemLines,   GetChar,         PeekChar,       PutChar,
                      StartTransmit,     CharReady,       TransmitReady,   SendBreak,      ActivatePort,
                      DeactivatePort,    SaveUart,        RestoreUart,     ReportError,    LineStatus,
                      ModemStatus,       SetHardwareFlow, HardwareFlowState, SetSoftwareFlow, SoftwareFlowState,
                      SetFlowChars,      BufferStatus,    FlushBuffers,    SetPortDefaults};
  PreviousExitProc = pc::ExitProc;
  pc::ExitProc = UnchainAtExit;
  for (bool& inUse : EntryInUse) inUse = false;
}

bool IsMicroChannel() {
  if (pc::MemByte(0xF000, 0xFFFE) > 0xFC) return false;
  pc::Registers regs;
  regs.AX = 0xC000;
  // ES:BX starts at zero so that a BIOS that leaves it alone can be told from one that returns a
  // configuration table.
  regs.ES = 0;
  regs.BX = 0;
  pc::Intr(0x15, regs);
  if ((regs.ES == 0 && regs.BX == 0) || regs.Carry) return false;
  uint8_t model = pc::MemByte(regs.ES, regs.BX + 2);
  uint8_t submodel = pc::MemByte(regs.ES, regs.BX + 3);
  if (submodel & 0x80) return false;
  // Model 0xFC needs a submodel above 3: 4 is accepted, 3 is not. Lower model bytes pass with any
  // submodel below 0x80.
  return model < 0xFC || (model == 0xFC && submodel > 3);
}

void InitPort(PortRef& port, uint8_t comIndex, uint16_t inSize, uint16_t outSize) {
  PortStatus = 0;
  // The caller's reference stays null until the last line, so every failure hands back a null
  // port.
  port = nullptr;
  if (!InRange(inSize, 10, 65521) || !InRange(outSize, 10, 65521)) {
    PortStatus = StatusBadRingSize;
    return;
  }
  void* record = nullptr;
  if (!AllocBlock(record, sizeof(PortRecord))) {
    PortStatus = StatusNoMemory;
    return;
  }
  // Zeroed: both rings empty, both kinds of flow control off, nothing held.
  PortRef p = new (record) PortRecord{};
  // Frees memory only. It fits failures up to and including TakeSlot; after that the slot and
  // entry would have to be released too.
  auto fail = [&p](uint16_t status) {
    FreePort(p);
    PortStatus = status;
  };
  p->InSize = inSize;
  p->OutSize = outSize;
  void* in = nullptr;
  void* out = nullptr;
  bool gotRings = AllocBlock(in, inSize) && AllocBlock(out, outSize);
  // Both pointers go into the record before the check, so that FreePort also releases the first
  // ring when the second allocation failed.
  p->InBuf = static_cast<uint8_t*>(in);
  p->OutBuf = static_cast<uint8_t*>(out);
  if (!gotRings) return fail(StatusNoMemory);
  if (comIndex >= ComIndexCount) return fail(StatusNoUart);  // no table entry, so no address
  if (comIndex == 2 || comIndex == 3) ApplyAltPortMode(comIndex);
  p->Base = PortBase[comIndex];
  p->Vector = PortVector[comIndex];
  p->ComIndex = comIndex;
  if (!UartPresent(p->Base) || !InterruptEnableTest(p->Base)) return fail(StatusNoUart);
  // Must come before the set-up below, as DonePort brings back the state and vector stored here.
  SaveUartRegisters(p->Base, p->SavedUart);
  if (!TakeSlot(p)) return fail(StatusNoSlot);
  p->XonChar = 0x11;
  p->XoffChar = 0x13;
  p->InWrite = p->InRead = p->InBuf;
  p->InEnd = p->InBuf + inSize;
  p->OutWrite = p->OutRead = p->OutBuf;
  p->OutEnd = p->OutBuf + outSize;
  p->Options = DefaultOptions;
  p->TxIdle = 1;
  p->CloseProc = DonePort;
  p->ErrorProc = NoErrorProc;
  p->AbortProc = NeverAbort;
  p->NoIerRearm = DetectUart(p->Base, false) == 1 ? 1 : 0;
  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  GetLine(p, baud, parity, dataBits, stopBits, true);  // the rate and frame the UART is set to
  p->LcrCopy = 0;
  bool dtr, rts;
  GetModemLines(p, dtr, rts);  // McrCopy as found
  // DeactivatePort picks the controller mask from this field, so it must be set first. That call
  // quiets the UART before ActivatePort hooks the vector, which in turn needs the EntryIndex from
  // TakeSlot.
  p->Irq = PortIrq[comIndex];
  DeactivatePort(p, false);
  ActivatePort(p, true);
  port = p;
}

void OpenPort(PortRef& port, uint8_t comIndex, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits,
              uint16_t inSize, uint16_t outSize, uint16_t options) {
  InitPort(port, comIndex, inSize, outSize);
  if (PortStatus != 0) return;
  SetLine(port, baud, parity, dataBits, stopBits);
  if (PortStatus != 0) {
    // InitPort has succeeded, so its work is undone by hand: interrupts off and vector back, then
    // slot and entry, then the memory, which also empties the caller's reference.
    DeactivatePort(port, true);
    ReleaseSlot(port);
    FreePort(port);
    return;
  }
  // The caller's options replace the defaults, but the slave controller bit found by ActivatePort
  // from the IRQ has to stay.
  port->Options = options | (port->Options & OptionSlaveController);
  bool raise = options & OptionRaiseLines;
  if (raise) port->McrCopy |= 0x03;
  SetModemLines(port, raise, raise);
}

void DonePort(PortRef& port) {
  PortStatus = 0;
  if (!port) return;
  // The reference may be the slot itself, which ReleaseSlot empties; the local copy keeps the
  // record reachable until it is freed.
  PortRef p = port;
  uint16_t base = p->Base;
  // The vector is left alone here because both branches below put it back.
  DeactivatePort(p, false);
  if (p->Options & OptionRestoreUart) {
    RestoreUartRegisters(base, p->SavedUart);
  } else {
    pc::SetIntVec(p->Vector, p->SavedUart.SavedVector);
    p->McrCopy &= ~McrOut2;
    pc::Out(base + UartMcr, p->McrCopy);
  }
  // Comes after the restore, so dropping the lines wins over a saved register that had DTR or RTS
  // raised.
  if (p->Options & OptionDropLines) pc::Out(base + UartMcr, 0);
  DiscardUartStatus(base);
  ReleaseSlot(p);
  port = nullptr;
  FreePort(p);
}

void ActivatePort(PortRef port, bool hookVector) {
  uint16_t base = port->Base;
  bool wasEnabled = pc::DisableInterrupts();
  pc::Out(base + UartIer, 0);
  pc::Out(base + UartIer, IerNoTransmit);
  RefreshUartStatus(port);
  port->Irq = PortIrq[port->ComIndex];
  IrqMask mask = MaskOf(port->Irq);
  if (port->Irq >= 8 && port->Irq < 16) port->Options |= OptionSlaveController;
  else port->Options &= ~OptionSlaveController;
  // The handler must be in place before the line is unmasked and OUT2 lets requests through.
  if (hookVector) pc::SetIntVec(port->Vector, InterruptEntries[port->EntryIndex]);
  pc::Out(mask.Port, pc::In(mask.Port) & ~mask.Bit);
  if (port->Options & OptionSlaveController) pc::Out(0x21, pc::In(0x21) & ~CascadeLine);
  port->McrCopy = pc::In(base + UartMcr) | McrOut2;
  pc::Out(base + UartMcr, port->McrCopy);
  port->TxIdle = 1;
  port->TxIntOn = 0;
  pc::RestoreInterrupts(wasEnabled);
}

void DeactivatePort(PortRef port, bool restoreVector) {
  uint16_t base = port->Base;
  bool wasEnabled = pc::DisableInterrupts();
  // Cuts the UART off from the interrupt line first; the vector is given back only once the
  // controller masks the line.
  port->McrCopy &= ~McrOut2;
  pc::Out(base + UartMcr, port->McrCopy);
  pc::Out(base + UartIer, 0);
  DiscardUartStatus(base);
  IrqMask mask = MaskOf(port->Irq);
  pc::Out(mask.Port, pc::In(mask.Port) | mask.Bit);
  if (restoreVector) pc::SetIntVec(port->Vector, port->SavedUart.SavedVector);
  pc::RestoreInterrupts(wasEnabled);
}

void SaveUart(PortRef port, UartRegisters& regs) { SaveUartRegisters(port->Base, regs); }

void RestoreUart(PortRef port, const UartRegisters& regs) {
  RestoreUartRegisters(port->Base, regs);
  RefreshUartStatus(port);
}

// A zero base, IRQ or vector keeps the present entry. An open port keeps its base and vector but
// takes a new IRQ at its next ActivatePort.
void SetPortDefaults(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector) {
  PortStatus = 0;
  if (comIndex >= ComIndexCount) return;  // no table entry to change
  if (base != 0) PortBase[comIndex] = base;
  if (irq != 0) PortIrq[comIndex] = irq;
  if (vector != 0) PortVector[comIndex] = vector;
}

// Resets variables only; it touches no hardware and leaves the driver table and pc::ExitProc to
// others.
void ResetUartDriver() {
  AltPortMode = DefaultAltPortMode;
  PortBase = DefaultPortBase;
  PortIrq = DefaultPortIrq;
  PortVector = DefaultPortVector;
  std::fill(std::begin(EntryInUse), std::end(EntryInUse), false);
  PreviousExitProc = nullptr;
}
