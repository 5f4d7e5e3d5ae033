// 8250-family UARTs: the eight registers as the datasheets give them, the
// receiver and transmitter, and the interrupt they raise. The host line
// behind each is reached only through the pc::Line... calls. Every change of
// state ends in UpdateInterrupt, which recomputes the pending cause and the
// interrupt line.
//
// The four chips differ only in these:
//   8250B   no scratch register (it reads FFh), no FIFO;
//   16450   (and 8250A) a scratch register, no FIFO;
//   16550   a scratch register and a 16-byte FIFO each way; with the FIFO on,
//           IIR bits 6-7 read 10b;
//   16550A  the same, with IIR bits 6-7 reading 11b (the FIFO that works).
#include "pc/uart.h"

#include <algorithm>
#include <deque>
#include <string>

#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/uart_registers.h"

namespace pc {
namespace {

constexpr uint8_t TriggerLevels[4] = {1, 4, 8, 14};  // by FCR bits 6-7
constexpr uint8_t LcrFrame = 0x3F;  // what the line is told: all but break and DLAB
constexpr uint8_t LsrTransmitEmpty = LsrHoldingEmpty | LsrTransmitterEmpty;

constexpr int FifoSize = 16;
constexpr uint32_t ClockRate = 115200;  // 1.8432 MHz / 16

struct Fifo {
  uint8_t Bytes[FifoSize];
  int Head = 0;
  int Count = 0;
};

void Push(Fifo& f, uint8_t b) {
  f.Bytes[(f.Head + f.Count) % FifoSize] = b;
  f.Count++;
}

uint8_t Pop(Fifo& f) {
  uint8_t b = f.Bytes[f.Head];
  f.Head = (f.Head + 1) % FifoSize;
  f.Count--;
  return b;
}

void Discard(Fifo& f, int count) {
  f.Head = (f.Head + count) % FifoSize;
  f.Count -= count;
}

struct Uart {
  uint16_t Base;
  uint8_t Irq;
  UartType Type;
  BufferedLine* HostLine = nullptr;
  std::string Description;  // what the line is on the host, for the log
  bool Plugged = true;      // INTR reaches the bus (until the UART is detached)

  // As a BIOS leaves a port it has set up: 9600 bit/s, 8N1.
  uint16_t Divisor = 12;
  uint8_t Lcr = 0x03;
  uint8_t Ier = 0;
  uint8_t Mcr = 0;
  uint8_t Scratch = 0;
  bool FifoOn = false;
  uint8_t Trigger = 1;
  Fifo Receive, Transmit;
  uint8_t LineErrors = 0;  // LSR error bits since LSR was last read
  uint8_t LineInputs = 0;  // the host line's CTS, DSR, RI, DCD
  uint8_t Msr = 0;         // the inputs the UART sees (high half) and their deltas
  bool TransmitEmptyPending = false;
  bool TimeoutPending = false;
  bool IrqLevel = false;
  uint8_t OutputsShown = 0;  // DTR and RTS as the line was last told
  int32_t BaudShown = -1;    // the frame as the line was last told (-1: never)
  uint8_t FrameShown = 0;

  Uart(uint16_t base, uint8_t irq, UartType type) : Base(base), Irq(irq), Type(type) {}
  Uart(const Uart&) = delete;
};

std::deque<Uart> Uarts;  // a deque keeps every UART where it was made

bool Loopback(const Uart& u) { return u.Mcr & McrLoop; }
bool HasFifo(const Uart& u) { return u.Type == UartType::U16550 || u.Type == UartType::U16550A; }
int FifoCapacity(const Uart& u) { return u.FifoOn ? FifoSize : 1; }

uint8_t PendingCause(const Uart& u) {
  if ((u.Ier & IerLineStatus) && u.LineErrors) return IirLineStatus;
  if (u.Ier & IerReceived) {
    if (u.Receive.Count >= (u.FifoOn ? u.Trigger : 1)) return IirReceived;
    if (u.TimeoutPending) return IirTimeout;
  }
  if ((u.Ier & IerTransmitEmpty) && u.TransmitEmptyPending) return IirTransmitEmpty;
  if ((u.Ier & IerModemStatus) && (u.Msr & MsrChanges)) return IirModemStatus;
  return IirNone;
}

// INTR reaches the bus through the OUT2 pin, which loop-back holds inactive.
void UpdateInterrupt(Uart& u) {
  bool level = PendingCause(u) != IirNone && (u.Mcr & McrOut2) && !Loopback(u) && u.Plugged;
  if (level == u.IrqLevel) return;
  u.IrqLevel = level;
  SetIrqLine(u.Irq, level);
}

// MSR's high half from the line, or in loop-back from MCR (RTS to CTS, DTR to
// DSR, OUT1 to RI, OUT2 to DCD); a change sets its delta bit, RI only when it
// ends. Answers whether anything changed.
bool UpdateModemInputs(Uart& u) {
  uint8_t now = u.LineInputs;
  if (Loopback(u)) {
    now = (u.Mcr & McrRts ? LineCts : 0) | (u.Mcr & McrDtr ? LineDsr : 0) |
          (u.Mcr & McrOut1 ? LineRi : 0) | (u.Mcr & McrOut2 ? LineDcd : 0);
  }
  uint8_t before = u.Msr & ~MsrChanges;
  if (now == before) return false;
  uint8_t deltas = (((now ^ before) & (LineCts | LineDsr | LineDcd)) | (before & ~now & LineRi)) >> 4;
  u.Msr = now | (u.Msr & MsrChanges) | deltas;
  return true;
}

// The line's other signals change only after what was sent before them
// (the line sees to that).
void ShowModemOutputs(Uart& u) {
  uint8_t outputs = Loopback(u) ? 0 : u.Mcr & (McrDtr | McrRts);
  if (outputs == u.OutputsShown) return;
  u.OutputsShown = outputs;
  LineSetModemOutputs(u.HostLine, outputs & McrDtr, outputs & McrRts);
}

void ShowFrame(Uart& u) {
  int32_t baud = u.Divisor ? ClockRate / u.Divisor : 0;
  uint8_t frame = u.Lcr & LcrFrame;
  if (baud == u.BaudShown && frame == u.FrameShown) return;
  u.BaudShown = baud;
  u.FrameShown = frame;
  LineSetFrame(u.HostLine, baud, frame);
}

// A byte at the receiver. With a full receiver it is an overrun: without the
// FIFO the new byte replaces the unread one, with it the new byte is lost.
void ReceiveByte(Uart& u, uint8_t b) {
  if (u.Receive.Count == FifoCapacity(u)) {
    u.LineErrors |= LsrOverrun;
    if (u.FifoOn) return;
    u.Receive.Count--;
  }
  Push(u.Receive, b);
}

// Moves what waits in the transmitter out: to the receiver in loop-back, else
// to the line as far as its buffer takes it; the rest stays held. Answers
// whether anything moved.
bool SendWaiting(Uart& u) {
  int before = u.Transmit.Count;
  if (before == 0) return false;
  if (Loopback(u)) {
    while (u.Transmit.Count) ReceiveByte(u, Pop(u.Transmit));
  } else {
    while (u.Transmit.Count) {
      // The ring's bytes from its head, as far as they run before its end.
      int run = std::min(u.Transmit.Count, FifoSize - u.Transmit.Head);
      int taken = static_cast<int>(LineSend(u.HostLine, &u.Transmit.Bytes[u.Transmit.Head], run));
      Discard(u.Transmit, taken);
      if (taken < run) break;
    }
  }
  if (u.Transmit.Count == before) return false;
  if (u.Transmit.Count == 0) u.TransmitEmptyPending = true;
  return true;
}

// A byte for a transmitter that holds bytes already, or loops them back
// (kept out of line, so the usual case saves no registers). Writing to THR
// with the transmitter full overwrites the newest byte.
[[gnu::noinline]] void HoldByte(Uart& u, uint8_t b) {
  if (u.Transmit.Count == FifoCapacity(u)) u.Transmit.Count--;
  Push(u.Transmit, b);
  u.TransmitEmptyPending = false;
  SendWaiting(u);
}

// Answers whether the interrupt's inputs may have changed: not in the usual
// case, an empty transmitter whose line takes the byte at once with the
// holding-empty cause already raised, so THR is empty again as before.
bool TransmitByte(Uart& u, uint8_t b) {
  if (u.Transmit.Count == 0 && !Loopback(u)) {
    if (LineSendByte(u.HostLine, b)) {
      bool raised = u.TransmitEmptyPending;
      u.TransmitEmptyPending = true;
      return !raised;
    }
    Push(u.Transmit, b);
    u.TransmitEmptyPending = false;
    return true;
  }
  HoldByte(u, b);
  return true;
}

// FCR: bit 0 switches both FIFOs (which empties them), bits 1 and 2 empty one,
// bits 6 and 7 set the receive trigger level. As on the chip, the other bits
// act only in a write with bit 0 set.
void WriteFifoControl(Uart& u, uint8_t value) {
  bool enable = value & FcrEnable;
  if (!enable) value = 0;
  if (enable != u.FifoOn) value |= FcrClearReceive | FcrClearTransmit;
  u.FifoOn = enable;
  if (value & FcrClearReceive) {
    u.Receive.Count = 0;
    u.TimeoutPending = false;
  }
  if ((value & FcrClearTransmit) && u.Transmit.Count) {
    u.Transmit.Count = 0;
    u.TransmitEmptyPending = true;
  }
  if (enable) u.Trigger = TriggerLevels[value >> 6];
}

// A register access recomputes the interrupt only when it changed one of
// its inputs: the LSR and THR accesses of every byte sent mostly do not.
uint8_t LineStatus(const Uart& u) {
  return (u.Receive.Count ? LsrDataReady : 0) | u.LineErrors | (u.Transmit.Count ? 0 : LsrTransmitEmpty);
}

uint8_t ReadRegister(void* device, uint16_t offset) {
  Uart& u = *static_cast<Uart*>(device);
  uint8_t value = 0xFF;
  bool changed = false;
  switch (offset) {
    case UartData:
      if (u.Lcr & LcrDlab) {
        value = u.Divisor & 0xFF;
      } else {
        // An empty RBR reads 0 (the chips leave the last byte; nothing
        // here depends on it).
        value = u.Receive.Count ? Pop(u.Receive) : 0;
        u.TimeoutPending = false;
        changed = true;
      }
      break;
    case UartIer:
      value = (u.Lcr & LcrDlab) ? u.Divisor >> 8 : u.Ier;
      break;
    case UartIir:
      value = PendingCause(u);
      if (value == IirTransmitEmpty) {
        u.TransmitEmptyPending = false;
        changed = true;
      }
      // The FIFO bits tell the chips apart: 80h on a 16550, C0h on a 16550A.
      if (u.FifoOn) value |= u.Type == UartType::U16550A ? IirFifo16550A : IirFifo16550;
      break;
    case UartLcr:
      value = u.Lcr;
      break;
    case UartMcr:
      value = u.Mcr;
      break;
    case UartLsr:
      value = LineStatus(u);
      changed = u.LineErrors != 0;
      u.LineErrors = 0;
      break;
    case UartMsr:
      value = u.Msr;
      changed = u.Msr & MsrChanges;
      u.Msr &= ~MsrChanges;
      break;
    case UartScratch:
      if (u.Type != UartType::U8250B) value = u.Scratch;  // the 8250B has no scratch register
      break;
  }
  if (changed) UpdateInterrupt(u);
  return value;
}

// The registers written while setting the port up, not for every byte:
// kept out of line, so the THR and IER writes save no registers.
[[gnu::noinline]] void WriteControlRegister(Uart& u, uint16_t offset, uint8_t value) {
  switch (offset) {
    case UartFcr:
      if (HasFifo(u)) WriteFifoControl(u, value);  // without a FIFO there is no FCR
      break;
    case UartLcr: {
      bool breakStarts = value & ~u.Lcr & LcrBreak;
      u.Lcr = value;
      if (breakStarts && !Loopback(u)) LineSendBreak(u.HostLine);
      if (!(u.Lcr & LcrDlab)) ShowFrame(u);
      break;
    }
    case UartMcr:
      u.Mcr = value & (McrDtr | McrRts | McrOut1 | McrOut2 | McrLoop);
      ShowModemOutputs(u);
      UpdateModemInputs(u);
      break;
    case UartScratch:
      u.Scratch = value;
      return;
  }
  UpdateInterrupt(u);
}

void WriteRegister(void* device, uint16_t offset, uint8_t value) {
  Uart& u = *static_cast<Uart*>(device);
  switch (offset) {
    case UartIer: {
      if (u.Lcr & LcrDlab) {
        u.Divisor = (u.Divisor & 0x00FF) | value << 8;
        return;
      }
      uint8_t ier = value & (IerReceived | IerTransmitEmpty | IerLineStatus | IerModemStatus);
      if (ier == u.Ier) return;
      // Enabling the holding-empty interrupt while THR is empty raises it.
      if ((ier & ~u.Ier & IerTransmitEmpty) && u.Transmit.Count == 0) u.TransmitEmptyPending = true;
      u.Ier = ier;
      break;
    }
    default:
      WriteControlRegister(u, offset, value);
      return;
  }
  UpdateInterrupt(u);
}

// The two registers of every byte sent have handlers of their own on the
// bus: LSR, read before each byte, mostly with no error to clear, and THR.
uint8_t ReadLineStatus(void* device, uint16_t offset) {
  Uart& u = *static_cast<Uart*>(device);
  return u.LineErrors ? ReadRegister(device, offset) : LineStatus(u);
}

void WriteData(void* device, uint16_t, uint8_t value) {
  Uart& u = *static_cast<Uart*>(device);
  if (u.Lcr & LcrDlab) {
    u.Divisor = (u.Divisor & 0xFF00) | value;
    return;
  }
  if (TransmitByte(u, value)) UpdateInterrupt(u);
}

// The line's modem inputs as it last read them; answers whether MSR changed.
bool RefreshLineInputs(Uart& u) {
  u.LineInputs = LineModemInputs(u.HostLine);
  return UpdateModemInputs(u);
}

// What the line hands the receiver at every host poll: modem inputs, then
// received bytes, only as many as there was receive space for (so no overrun
// is ever made up). When the FIFO holds bytes and the line brought no more,
// the character time-out is raised.
size_t ReceiveRoom(void* device) {
  const Uart& u = *static_cast<Uart*>(device);
  return Loopback(u) ? 0 : FifoCapacity(u) - u.Receive.Count;
}

bool TakeReceived(void* device, const uint8_t* bytes, size_t count) {
  Uart& u = *static_cast<Uart*>(device);
  bool changed = RefreshLineInputs(u);
  for (size_t i = 0; i < count; i++) Push(u.Receive, bytes[i]);
  if (count) {
    changed = true;
  } else if (u.FifoOn && u.Receive.Count && !u.TimeoutPending) {
    u.TimeoutPending = true;
    changed = true;
  }
  UpdateInterrupt(u);
  return changed;
}

// Bytes in the FIFO with the time-out not raised yet want the next poll at
// once: the poll that brings nothing raises it, so a sleeping machine does
// not keep them from the program.
bool TimeoutDue(void* device) {
  const Uart& u = *static_cast<Uart*>(device);
  return u.FifoOn && u.Receive.Count && !u.TimeoutPending;
}

// Once the line has written its buffer out, what the transmitter held for
// want of room follows (bytes sent before loop-back was switched on too).
bool TakeWritable(void* device) {
  Uart& u = *static_cast<Uart*>(device);
  bool changed = RefreshLineInputs(u);  // a write can find the caller gone
  changed |= SendWaiting(u);
  UpdateInterrupt(u);
  return changed;
}

bool TransmitterHolds(void* device) { return static_cast<Uart*>(device)->Transmit.Count > 0; }

}  // namespace

void AttachUart(uint16_t base, uint8_t irq, UartType type, Line line, std::string description) {
  Uart& u = Uarts.emplace_back(base, irq, type);
  u.Description = std::move(description);
  u.HostLine = OpenLine(std::move(line), LineDevice{&u, ReceiveRoom, TakeReceived, TakeWritable,
                                                    TransmitterHolds, TimeoutDue});
  u.LineInputs = LineModemInputs(u.HostLine);
  u.Msr = u.LineInputs;
  for (uint16_t r = 0; r < UartPorts; ++r)
    MapPorts(base + r, 1,
             PortDevice{r == UartLsr ? ReadLineStatus : ReadRegister, r == UartData ? WriteData : WriteRegister, &u},
             r);
}

std::string UartLineDescription(uint16_t base) {
  for (const Uart& u : Uarts)
    if (u.Base == base) return u.Description;
  return {};
}

void DetachAllUarts() {
  for (Uart& u : Uarts) {
    UnmapPorts(u.Base, UartPorts);
    u.Plugged = false;
    UpdateInterrupt(u);
    CloseLine(u.HostLine);
  }
  Uarts.clear();
}

}  // namespace pc
