// The BIOS timer tick count, the keyboard buffer and the system services.
#include "pc/bios.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "pc/cpu.h"
#include "pc/machine.h"

namespace pc {

bool (*HostKeyQueueTake)(uint16_t& keystroke) = nullptr;

namespace {
constexpr int64_t MicrosPerDay = 86400LL * 1000000;

int64_t bootHost;        // host time at boot
int64_t startDayMicros;  // emulated time of day at boot
double scale = 1.0;

// A ring: keyHead is the oldest key and the next one goes keyCount places further on. With head 13
// and 4 keys held, the free slot is (13 + 4) % 15 = 2.
uint16_t keys[KeyboardBufferSize];
int keyHead, keyCount;

// Emulated microseconds since boot at a host time.
int64_t EmulatedSinceBoot(int64_t hostMicros) {
  return static_cast<int64_t>(std::floor(static_cast<double>(hostMicros - bootHost) * scale));
}

int64_t DayMicros(int64_t emulatedSinceBoot) {
  int64_t t = (startDayMicros + emulatedSinceBoot) % MicrosPerDay;
  // The remainder takes the sign of its dividend, so a time before the midnight that began the
  // boot day is moved up by one day.
  return t < 0 ? t + MicrosPerDay : t;
}

uint32_t TicksOfDayMicros(int64_t dayMicros) {
  // Multiplying before dividing keeps the fraction: noon is 43200000000 * 1573040 / 86400000000 =
  // 786520. The largest product, about 1.4e17, fits in 64 bits.
  return static_cast<uint32_t>(dayMicros * TicksPerDay / MicrosPerDay);
}

int32_t HostSecondsOfDay() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}
}  // namespace

void ResetBios(int32_t startSecondsOfDay, int64_t bootHostMicros, double clockScale) {
  if (startSecondsOfDay < 0) startSecondsOfDay = HostSecondsOfDay();
  startDayMicros = (startSecondsOfDay % 86400) * 1000000LL;
  bootHost = bootHostMicros;
  // TicksOnHostMicros divides by the scale, so it must stay above zero.
  scale = clockScale > 0 ? clockScale : 1.0;
  keyHead = keyCount = 0;
}

uint32_t TicksAt(int64_t hostMicros) { return TicksOfDayMicros(DayMicros(EmulatedSinceBoot(hostMicros))); }

int64_t NextTickHostMicros(int64_t hostMicros) { return TicksOnHostMicros(hostMicros, 1); }

int64_t TicksOnHostMicros(int64_t hostMicros, int64_t ticks) {
  int64_t since = EmulatedSinceBoot(hostMicros);
  int64_t day = DayMicros(since);
  uint32_t tick = TicksOfDayMicros(day);
  // First emulated microsecond of that tick, counted on from this day's
  // midnight (the tick after the day's last one begins at the next midnight).
  int64_t boundary = ((tick + std::max<int64_t>(ticks, 1)) * MicrosPerDay + TicksPerDay - 1) / TicksPerDay;
  int64_t target = since + (boundary - day);
  // The division may round to just short of the target, so the loop below steps on until the
  // conversion TicksAt uses agrees. From midnight at scale 1, tick 1 begins at microsecond 54926,
  // as 86400000000 / 1573040 is 54925.49.
  int64_t host = bootHost + static_cast<int64_t>(std::ceil(static_cast<double>(target) / scale));
  while (EmulatedSinceBoot(host) < target) ++host;
  // The answer is later than the time asked about, so a caller stepping from tick to tick moves
  // forward.
  return host > hostMicros ? host : hostMicros + 1;
}

uint32_t ReadBiosTicks() {
  Service();
  return TicksAt(HostNow());
}

bool KeyboardBufferPut(uint16_t keystroke) {
  if (keyCount == KeyboardBufferSize) return false;
  keys[(keyHead + keyCount) % KeyboardBufferSize] = keystroke;
  ++keyCount;
  NoteActivity();
  return true;
}

bool KeyboardBufferEmpty() { return keyCount == 0; }
int KeyboardBufferCount() { return keyCount; }

uint16_t KeyboardBufferTake() {
  if (keyCount == 0) return 0;
  uint16_t k = keys[keyHead];
  keyHead = (keyHead + 1) % KeyboardBufferSize;
  --keyCount;
  return k;
}

bool RefillKeyboardBuffer() {
  if (HostKeyQueueTake == nullptr) return false;
  bool moved = false;
  uint16_t k;
  // Room is tested before the host queue is asked, since a key already taken from it would be lost
  // if the buffer then refused it.
  while (keyCount < KeyboardBufferSize && HostKeyQueueTake(k)) {
    KeyboardBufferPut(k);
    moved = true;
  }
  return moved;
}

void SystemServices(Registers& regs) {
  if (regs.AX == 0xC000) {
    regs.Carry = true;
    regs.AX = 0x8600;
  }
}

}  // namespace pc
