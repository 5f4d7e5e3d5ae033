// 8250-family UARTs: the eight registers as the datasheets give them, and the
// binding of each UART to a host line. Every change of state ends in
// UpdateInterrupt, which recomputes the pending cause and the interrupt line.
#include "pc/uart.h"

#include <string>

#include <poll.h>

#include <cstring>
#include <deque>

#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/ports.h"

namespace pc {
namespace {

// Register offsets from the base address.
constexpr uint16_t RegData = 0;  // RBR on read, THR on write; divisor low byte under DLAB
constexpr uint16_t RegIer = 1;   // divisor high byte under DLAB
constexpr uint16_t RegIir = 2;   // FCR on write
constexpr uint16_t RegLcr = 3;
constexpr uint16_t RegMcr = 4;
constexpr uint16_t RegLsr = 5;
constexpr uint16_t RegMsr = 6;
constexpr uint16_t RegScratch = 7;

constexpr uint8_t IerReceived = 0x01;
constexpr uint8_t IerTransmitEmpty = 0x02;
constexpr uint8_t IerLineStatus = 0x04;
constexpr uint8_t IerModemStatus = 0x08;

constexpr uint8_t IirModemStatus = 0x00;
constexpr uint8_t IirNone = 0x01;
constexpr uint8_t IirTransmitEmpty = 0x02;
constexpr uint8_t IirReceived = 0x04;
constexpr uint8_t IirLineStatus = 0x06;
constexpr uint8_t IirTimeout = 0x0C;

constexpr uint8_t FcrEnable = 0x01;
constexpr uint8_t FcrClearReceive = 0x02;
constexpr uint8_t FcrClearTransmit = 0x04;
constexpr uint8_t TriggerLevels[4] = {1, 4, 8, 14};

constexpr uint8_t LcrFrame = 0x3F;
constexpr uint8_t LcrBreak = 0x40;
constexpr uint8_t LcrDlab = 0x80;

constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t McrOut1 = 0x04;
constexpr uint8_t McrOut2 = 0x08;
constexpr uint8_t McrLoop = 0x10;

// The host lines carry no parity, framing or break conditions, so the only
// line error that can arise is an overrun (in loop-back).
constexpr uint8_t LsrDataReady = 0x01;
constexpr uint8_t LsrOverrun = 0x02;
constexpr uint8_t LsrTransmitEmpty = 0x60;  // THRE and TEMT

constexpr int FifoSize = 16;
constexpr uint32_t ClockRate = 115200;  // 1.8432 MHz / 16
// How long the end of a run waits for a line to take what is still on the wire.
constexpr int DrainWaits = 20;
constexpr int64_t DrainWaitMicros = 100000;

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

struct Uart {
  uint16_t Base;
  uint8_t Irq;
  UartType Type;
  Line HostLine;
  std::string Description;  // what the line is on the host, for the log
  // Context of the host source that watches the line's write descriptor.
  struct WriteWatch {
    Uart* Owner;
  } Writer{this};

  // As a BIOS leaves a port it has set up: 9600 bit/s, 8N1.
  uint16_t Divisor = 12;
  uint8_t Lcr = 0x03;
  uint8_t Ier = 0;
  uint8_t Mcr = 0;
  uint8_t Scratch = 0;
  bool FifoOn = false;
  uint8_t Trigger = 1;
  Fifo Receive, Transmit;
  // Bytes the transmitter has sent, on their way to the line: the host poll
  // writes them out together, so a burst costs one write, not one per byte.
  // Bytes wait from Wire[WireStart] to Wire[WireEnd].
  uint8_t Wire[UartWireBytes];
  int WireStart = 0;
  int WireEnd = 0;
  bool LineRefused = false;  // the last write left bytes behind
  uint8_t LineErrors = 0;  // LSR error bits since LSR was last read
  uint8_t LineInputs = 0;  // the host line's CTS, DSR, RI, DCD
  uint8_t Msr = 0;         // the inputs the UART sees (high half) and their deltas
  bool TransmitEmptyPending = false;
  bool TimeoutPending = false;
  bool IrqLevel = false;
  uint8_t OutputsShown = 0;  // DTR and RTS as the line was last told
  int32_t BaudShown = -1;    // the frame as the line was last told (-1: never)
  uint8_t FrameShown = 0;

  Uart(uint16_t base, uint8_t irq, UartType type, Line line)
      : Base(base), Irq(irq), Type(type), HostLine(line) {}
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
  if ((u.Ier & IerModemStatus) && (u.Msr & 0x0F)) return IirModemStatus;
  return IirNone;
}

// INTR reaches the bus through the OUT2 pin, which loop-back holds inactive.
void UpdateInterrupt(Uart& u) {
  bool level = PendingCause(u) != IirNone && (u.Mcr & McrOut2) && !Loopback(u);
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
  uint8_t before = u.Msr & 0xF0;
  if (now == before) return false;
  uint8_t deltas = (((now ^ before) & (LineCts | LineDsr | LineDcd)) | (before & ~now & LineRi)) >> 4;
  u.Msr = now | (u.Msr & 0x0F) | deltas;
  return true;
}

// Writes the wire buffer to the line in one call, as far as the line takes
// it. What the line refuses waits while DCD is up; without carrier nobody is
// there to wait for, so it is dropped.
bool LineHolding(const Uart& u) { return u.HostLine.Ops->Holding != nullptr && u.HostLine.Ops->Holding(u.HostLine.State); }

void WriteWire(Uart& u) {
  if (u.WireEnd > u.WireStart || LineHolding(u)) {
    size_t n = u.HostLine.Ops->Write(u.HostLine.State, &u.Wire[u.WireStart], u.WireEnd - u.WireStart);
    u.WireStart += static_cast<int>(n);
    u.LineRefused = u.WireStart < u.WireEnd;
  }
  if (!(u.LineInputs & LineDcd)) u.WireStart = u.WireEnd;
  if (u.WireStart == u.WireEnd) {
    u.WireStart = u.WireEnd = 0;
    u.LineRefused = false;
  }
}

// The line's other signals change only after what was sent before them, so
// the wire buffer is offered to the line first.
void ShowModemOutputs(Uart& u) {
  uint8_t outputs = Loopback(u) ? 0 : u.Mcr & (McrDtr | McrRts);
  if (outputs == u.OutputsShown) return;
  WriteWire(u);
  u.OutputsShown = outputs;
  u.HostLine.Ops->SetModemOutputs(u.HostLine.State, outputs & McrDtr, outputs & McrRts);
}

void ShowFrame(Uart& u) {
  int32_t baud = u.Divisor ? ClockRate / u.Divisor : 0;
  uint8_t frame = u.Lcr & LcrFrame;
  if (baud == u.BaudShown && frame == u.FrameShown) return;
  WriteWire(u);
  u.BaudShown = baud;
  u.FrameShown = frame;
  u.HostLine.Ops->SetFrame(u.HostLine.State, baud, frame);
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
// into the wire buffer as far as it has room; the rest stays held. Answers
// whether anything moved.
bool SendWaiting(Uart& u) {
  int before = u.Transmit.Count;
  if (before == 0) return false;
  if (Loopback(u)) {
    while (u.Transmit.Count) ReceiveByte(u, Pop(u.Transmit));
  } else {
    if (u.WireEnd == UartWireBytes && u.WireStart > 0) {
      std::memmove(u.Wire, &u.Wire[u.WireStart], u.WireEnd - u.WireStart);
      u.WireEnd -= u.WireStart;
      u.WireStart = 0;
    }
    while (u.Transmit.Count && u.WireEnd < UartWireBytes) u.Wire[u.WireEnd++] = Pop(u.Transmit);
  }
  if (u.Transmit.Count == before) return false;
  if (u.Transmit.Count == 0) u.TransmitEmptyPending = true;
  return true;
}

// Writing to THR with the transmitter full overwrites the newest byte.
void TransmitByte(Uart& u, uint8_t b) {
  if (u.Transmit.Count == FifoCapacity(u)) u.Transmit.Count--;
  Push(u.Transmit, b);
  u.TransmitEmptyPending = false;
  SendWaiting(u);
}

// FCR: bit 0 switches both FIFOs (which empties them), bits 1 and 2 empty one,
// bits 6 and 7 set the receive trigger level. Without bit 0 nothing else acts.
void WriteFifoControl(Uart& u, uint8_t value) {
  bool enable = value & FcrEnable;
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

uint8_t ReadRegister(void* device, uint16_t offset) {
  Uart& u = *static_cast<Uart*>(device);
  uint8_t value = 0xFF;
  switch (offset) {
    case RegData:
      if (u.Lcr & LcrDlab) {
        value = u.Divisor & 0xFF;
      } else {
        value = u.Receive.Count ? Pop(u.Receive) : 0;
        u.TimeoutPending = false;
      }
      break;
    case RegIer:
      value = (u.Lcr & LcrDlab) ? u.Divisor >> 8 : u.Ier;
      break;
    case RegIir:
      value = PendingCause(u);
      if (value == IirTransmitEmpty) u.TransmitEmptyPending = false;
      if (u.FifoOn) value |= u.Type == UartType::U16550A ? 0xC0 : 0x80;
      break;
    case RegLcr:
      value = u.Lcr;
      break;
    case RegMcr:
      value = u.Mcr;
      break;
    case RegLsr:
      value = (u.Receive.Count ? LsrDataReady : 0) | u.LineErrors |
              (u.Transmit.Count ? 0 : LsrTransmitEmpty);
      u.LineErrors = 0;
      break;
    case RegMsr:
      value = u.Msr;
      u.Msr &= 0xF0;
      break;
    case RegScratch:
      if (u.Type != UartType::U8250B) value = u.Scratch;
      break;
  }
  UpdateInterrupt(u);
  return value;
}

void WriteRegister(void* device, uint16_t offset, uint8_t value) {
  Uart& u = *static_cast<Uart*>(device);
  switch (offset) {
    case RegData:
      if (u.Lcr & LcrDlab) {
        u.Divisor = (u.Divisor & 0xFF00) | value;
      } else {
        TransmitByte(u, value);
      }
      break;
    case RegIer:
      if (u.Lcr & LcrDlab) {
        u.Divisor = (u.Divisor & 0x00FF) | value << 8;
      } else {
        // Enabling the holding-empty interrupt while THR is empty raises it.
        if ((value & ~u.Ier & IerTransmitEmpty) && u.Transmit.Count == 0) u.TransmitEmptyPending = true;
        u.Ier = value & 0x0F;
      }
      break;
    case RegIir:
      if (HasFifo(u)) WriteFifoControl(u, value);
      break;
    case RegLcr: {
      bool breakStarts = value & ~u.Lcr & LcrBreak;
      u.Lcr = value;
      if (breakStarts && !Loopback(u)) {
        WriteWire(u);
        u.HostLine.Ops->SendBreak(u.HostLine.State);
      }
      if (!(u.Lcr & LcrDlab)) ShowFrame(u);
      break;
    }
    case RegMcr:
      u.Mcr = value & 0x1F;
      ShowModemOutputs(u);
      UpdateModemInputs(u);
      break;
    case RegScratch:
      u.Scratch = value;
      break;
  }
  UpdateInterrupt(u);
}

// The line's side, at every host poll: modem inputs, then received bytes
// into free receive space only (so no overrun is ever made up). When the FIFO
// holds bytes and the line has no more, the character time-out is raised.
// The line's modem inputs as they are now; answers whether MSR changed.
bool RefreshLineInputs(Uart& u) {
  u.LineInputs = u.HostLine.Ops->ModemInputs(u.HostLine.State);
  return UpdateModemInputs(u);
}

bool TakeFromLine(void* context, short revents) {
  Uart& u = *static_cast<Uart*>(context);
  bool changed = RefreshLineInputs(u);
  size_t received = 0;
  // A watched line is read only when the poll found it readable; a line
  // without a descriptor (in memory) is asked every time.
  bool readable = (revents & (POLLIN | POLLHUP | POLLERR)) || u.HostLine.Ops->ReadFd(u.HostLine.State) < 0;
  if (!Loopback(u) && readable) {
    uint8_t bytes[FifoSize];
    received = u.HostLine.Ops->Read(u.HostLine.State, bytes, FifoCapacity(u) - u.Receive.Count);
    for (size_t i = 0; i < received; i++) Push(u.Receive, bytes[i]);
    // A read can find the caller gone, and nothing may wake the machine
    // for that later.
    changed |= RefreshLineInputs(u);
  }
  if (received) {
    changed = true;
  } else if (u.FifoOn && u.Receive.Count && !u.TimeoutPending) {
    u.TimeoutPending = true;
    changed = true;
  }
  UpdateInterrupt(u);
  return changed;
}

short ReadEvents(void* context) {
  const Uart& u = *static_cast<Uart*>(context);
  if (Loopback(u) || u.Receive.Count >= FifoCapacity(u)) return 0;
  return u.HostLine.Ops->ReadFd(u.HostLine.State) >= 0 ? POLLIN : 0;
}

// Bytes in the FIFO with the time-out not raised yet make the source due at
// once: the next poll that brings nothing raises it, so a sleeping machine
// does not keep them from the program.
int64_t ReadDeadline(void* context) {
  const Uart& u = *static_cast<Uart*>(context);
  return u.FifoOn && u.Receive.Count && !u.TimeoutPending ? HostNow() : -1;
}

// The transmitter's side, at every host poll: the wire buffer goes to the
// line (bytes sent before loop-back was switched on too), then what the
// transmitter held for want of room follows into the buffer; without carrier
// that is offered at once, so nothing stays behind.
bool TakeWritable(void* context, short) {
  Uart& u = *static_cast<Uart::WriteWatch*>(context)->Owner;
  WriteWire(u);
  bool changed = RefreshLineInputs(u);  // a write can find the caller gone
  changed |= SendWaiting(u);
  if (!(u.LineInputs & LineDcd)) WriteWire(u);
  UpdateInterrupt(u);
  return changed;
}

// The line's write descriptor is watched only once the line has refused
// bytes; bytes it has not been offered yet make the source due at once
// instead, so they go out before the machine blocks and a writable line
// never wakes an idle machine.
short WriteEvents(void* context) {
  const Uart& u = *static_cast<Uart::WriteWatch*>(context)->Owner;
  return u.LineRefused || LineHolding(u) ? POLLOUT : 0;
}

int64_t WriteDeadline(void* context) {
  const Uart& u = *static_cast<Uart::WriteWatch*>(context)->Owner;
  return u.WireEnd > u.WireStart && !u.LineRefused ? HostNow() : -1;
}

// At the end of the run the line gets a little time to take what is still on
// the wire (and held behind it) before it is closed.
void DrainWire(Uart& u) {
  for (int i = 0; i < DrainWaits; ++i) {
    RefreshLineInputs(u);
    SendWaiting(u);
    WriteWire(u);
    if (u.WireEnd == u.WireStart && u.Transmit.Count == 0) return;
    pollfd p = {u.HostLine.Ops->WriteFd(u.HostLine.State), POLLOUT, 0};
    if (p.fd < 0) return;
    Config().Clock.Wait(&p, 1, DrainWaitMicros);
  }
}

}  // namespace

void AttachUart(uint16_t base, uint8_t irq, UartType type, Line line, std::string description) {
  Uart& u = Uarts.emplace_back(base, irq, type, line);
  u.Description = std::move(description);
  u.LineInputs = line.Ops->ModemInputs(line.State);
  u.Msr = u.LineInputs;
  MapPorts(base, 8, PortDevice{ReadRegister, WriteRegister, &u});
  AddHostSource(HostSource{line.Ops->ReadFd(line.State), ReadEvents, TakeFromLine, &u, ReadDeadline});
  AddHostSource(
      HostSource{line.Ops->WriteFd(line.State), WriteEvents, TakeWritable, &u.Writer, WriteDeadline});
}

std::string UartLineDescription(uint16_t base) {
  for (const Uart& u : Uarts)
    if (u.Base == base) return u.Description;
  return {};
}

void DetachAllUarts() {
  for (Uart& u : Uarts) {
    UnmapPorts(u.Base, 8);
    RemoveHostSource(&u);
    RemoveHostSource(&u.Writer);
    if (u.IrqLevel) SetIrqLine(u.Irq, false);
    DrainWire(u);
    u.HostLine.Ops->Close(u.HostLine.State);
  }
  Uarts.clear();
}

}  // namespace pc
