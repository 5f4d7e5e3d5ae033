// A host line behind a device (a UART), in three parts: the back end that
// a serial line, a socket or a terminal offers (LineOps), the filters that
// translate between the device's bytes and the wire's (FilterOps), and the
// buffered line that joins them to the device. The device only calls the
// Line... functions below; the buffered line owns the one output buffer,
// its writes to the back end, the host sources that watch the line, and the
// drain at close, all on the machine's clock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Modem inputs of a line, as the UART's MSR bits.
constexpr uint8_t LineCts = 0x10;
constexpr uint8_t LineDsr = 0x20;
constexpr uint8_t LineRi = 0x40;
constexpr uint8_t LineDcd = 0x80;

// Wire bytes a line keeps for its back end while the back end has not taken
// them; with that many waiting, the line takes no more from its device.
constexpr size_t LineBufferBytes = 4096;

// The back end. None of its operations blocks.
struct LineOps {
  // Descriptor to watch for incoming bytes and hang-ups (-1: none). Both
  // descriptors are taken when the line is opened; ReadFd is asked again
  // at every host poll. While nothing can come in (the caller gone, its
  // descriptor readable for ever at its end) it answers -1 and the
  // descriptor is not watched, so the machine sleeps instead of spinning.
  int (*ReadFd)(void* line);
  // Descriptor to watch once the back end has refused bytes (-1: none).
  int (*WriteFd)(void* line);
  // Moves up to max received bytes into buf; answers how many (0 when none
  // is there). A hang-up shows in ModemInputs.
  size_t (*Read)(void* line, uint8_t* buf, size_t max);
  // Hands bytes to the host; answers how many it accepted.
  size_t (*Write)(void* line, const uint8_t* buf, size_t count);
  // CTS, DSR, RI and DCD as they are now.
  uint8_t (*ModemInputs)(void* line);
  // DTR and RTS, whenever either changes (both down in loop-back).
  void (*SetModemOutputs)(void* line, bool dtr, bool rts);
  // Bit rate (0: divisor 0) and the LCR frame bits (word length, stop bits,
  // parity: LCR AND 3Fh), whenever the device has changed either.
  void (*SetFrame)(void* line, int32_t baud, uint8_t lcr);
  void (*SendBreak)(void* line);
  void (*Close)(void* line);
};

// A set of byte values, each true or false.
using ByteSet = std::array<bool, 256>;

// A translation between the device's bytes and the wire's (telnet, UTF-8).
// It keeps only its decoding state; what it makes for the wire goes into the
// line's buffer.
struct FilterOps {
  // The most wire bytes Encode makes of one byte.
  size_t MaxWireBytes;
  // The bytes Encode makes into themselves alone, whatever its state: the
  // line stores those without calling Encode.
  const ByteSet* KeptBytes;
  // Bytes the filter sends of its own when the line opens (offers).
  void (*Open)(void* filter, std::string& wire);
  // The wire form of one byte the device sends, into out (room for
  // MaxWireBytes); answers its length.
  size_t (*Encode)(void* filter, uint8_t byte, uint8_t* out);
  // The device's form of `count` wire bytes into out (room for `count`);
  // answers its length. Answers to the far end go to `reply`.
  size_t (*Decode)(void* filter, const uint8_t* wire, size_t count, uint8_t* out, std::string& reply);
  // A break as the far end understands it through the filter: appends it to
  // `wire` and answers true, or answers false to leave it to the back end.
  bool (*SendBreak)(void* filter, std::string& wire);
  void (*Free)(void* filter);
};

struct Filter {
  const FilterOps* Ops = nullptr;
  void* State = nullptr;
};

// A back end and its filters, the one nearest the wire first. A filter that
// answers the far end itself (telnet) must be nearest the wire: its own
// bytes go out as they are.
struct Line {
  const LineOps* Ops = nullptr;
  void* State = nullptr;
  std::vector<Filter> Filters;
  // Bytes the caller sent before the device had the line (while the host
  // set it up), in the device's form: the device receives them first, less
  // their NULs, as it receives what the back end brings.
  std::string TypeAhead;
};

// What the device behind a line offers it; the line calls these from its
// host sources, at service points.
struct LineDevice {
  void* Context = nullptr;
  // Bytes the device can take now; at 0 the line is neither read nor watched.
  size_t (*Room)(void* device);
  // At every host poll of the line, with what came (count may be 0, and
  // never exceeds Room); answers whether anything in the machine changed.
  bool (*Received)(void* device, const uint8_t* bytes, size_t count);
  // At every host poll, after the buffer was offered to the back end: the
  // device sends what it held for want of room; answers whether anything in
  // the machine changed.
  bool (*Writable)(void* device);
  // Whether the device still has bytes it has not sent to the line.
  bool (*Held)(void* device);
  // Whether the device wants the next host poll now, though nothing is ready.
  bool (*Due)(void* device);
};

struct BufferedLine;

// Opens the line for the device: sends the filters' opening bytes and
// watches the line from the next host poll on.
BufferedLine* OpenLine(Line line, const LineDevice& device);
// Takes bytes the device sends, translated, while the buffer has room for
// them; answers how many it took. They reach the back end at the next host
// poll, a burst in one write (always before the machine blocks). What the
// back end refuses waits while DCD is up; without DCD it is dropped.
size_t LineSend(BufferedLine* line, const uint8_t* bytes, size_t count);
// LineSend of one byte, by value: THR's byte, with no address taken, so
// the per-byte path carries no stack guard.
bool LineSendByte(BufferedLine* line, uint8_t byte);
// The back end's modem inputs as the line last read them: at its opening,
// and at every host poll after reading and after writing.
uint8_t LineModemInputs(const BufferedLine* line);
// These act after what was sent before them: the buffer is offered to the
// back end first.
void LineSetModemOutputs(BufferedLine* line, bool dtr, bool rts);
void LineSetFrame(BufferedLine* line, int32_t baud, uint8_t lcr);
void LineSendBreak(BufferedLine* line);
// Stops watching the line, gives the back end a little time (on the
// machine's clock) to take what the buffer and the device still hold, then
// frees the filters and closes the back end.
void CloseLine(BufferedLine* line);

}  // namespace pc
