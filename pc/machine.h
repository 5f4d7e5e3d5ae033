// The emulated PC as a whole: power-on, the host clock, host event sources,
// and the service point at which the outside world enters the machine.
//
// One thread runs everything. Host events (a caller's byte, a hang-up, a
// sysop's key, time passing) are taken in only inside Service(), which the
// machine's devices call at their service points: port I/O, restoring the
// interrupt flag to enabled, reading the tick counter, the key-waiting test
// and the console's delay.
#pragma once
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Where host time comes from. The real clock reads CLOCK_MONOTONIC and waits
// in poll(); a test clock returns its own time and jumps it forward instead
// of waiting, so tests never sleep.
struct HostClock {
  int64_t (*NowMicros)();
  // Waits until a descriptor is ready or the timeout (microseconds, -1 for
  // none) has passed; answers poll()'s result.
  int (*Wait)(pollfd* fds, int count, int64_t timeoutMicros);
  // The machine has run for a while without resting in a wait (true), or
  // rests again (false): the real clock gives the process the batch share of
  // the processors meanwhile, so a door drawing screens as fast as its caller
  // takes them yields to doors that answer keys. Null: nothing changes.
  void (*RunsWithoutRest)(bool running) = nullptr;
};
extern const HostClock RealClock;

// A host thing that feeds the machine. Take() is called at service points to
// move in whatever is ready without blocking (revents from the last poll, or
// 0 when none was made); it answers true when it changed anything in the
// machine. While the machine idles, Fd is watched for the events that
// Events() answers now (0: not watched; a null Events means POLLIN), so a
// device whose receive space is full stops watching its line.
// NextDeadlineMicros, when set, answers the host time at which the source
// wants to be taken again even without a ready descriptor (or -1).
struct HostSource {
  int Fd;
  short (*Events)(void* context);
  bool (*Take)(void* context, short revents);
  void* Context;
  int64_t (*NextDeadlineMicros)(void* context);
};

enum class VideoAdapter : uint8_t { Mda, Cga, Ega, EgaMono, Mcga, Vga };

struct MachineConfig {
  HostClock Clock = RealClock;
  double ClockScale = 1.0;            // emulated seconds per host second
  int32_t StartSecondsOfDay = -1;     // emulated time of day at boot; -1: host local time
  size_t HeapBytes = 400 * 1024;
  VideoAdapter Adapter = VideoAdapter::Vga;
  std::vector<std::string> Arguments;    // the command line, without the program name
  std::vector<std::string> Environment;  // "NAME=value" entries, in order
  std::string DriveRoot[26];             // host directory of each drive; C: "/" when empty
  // The idle call sleeps until the wake-up the program gives it; false: at
  // most until the next tick, a wake-up per tick as without it (for
  // comparing the two).
  bool SleepThroughTicks = true;
};

// Powers the machine on: every device in its start state, no host sources,
// an empty exit chain; the files and heap blocks an earlier program left
// are closed and freed. The host hooks (ScreenObserver, ConsoleEcho,
// HostKeyQueueTake) are left as they are.
void Boot(MachineConfig config);
// Powers the machine off at the end of a run: the files the program left
// open are closed and what it allocated and never freed is given back.
void PowerOff();
const MachineConfig& Config();

// Host sources, watched from now on (host bindings add them after Boot).
void AddHostSource(const HostSource& source);
void RemoveHostSource(void* context);

// Called by host bindings whenever the text memory on display must be drawn
// again (the terminal front end sets it; nothing when unset).
extern void (*ScreenObserver)();

// The service point of a program that polls while it waits (a tick read, a
// key-waiting test): takes in ready host events, delivers pending interrupts
// when the flag is set, and applies the idle rule: after enough of these in
// a row in which nothing in the machine changed, blocks in one wait over
// every host descriptor until the nearest deadline (the next tick, a source's
// deadline, `untilMicros` when given).
void Service();

// The service point of a port access and of the interrupt flag set again:
// the same pass as Service, but it never blocks and does not count towards
// the idle rule, since straight-line register access is not waiting for
// anything. While no host poll is due and no interrupt can be delivered it
// does nothing, so a register access costs a clock read and a comparison.
void ServiceAccess();

// The idle call of a program that waits, as a DOS program releases its time
// slice to a multitasker (INT 2Fh AX=1680h), with the earliest moment at
// which its wait could end on its own: it has nothing to do until `ticks`
// (at least 1) more BIOS ticks have begun, unless something comes from
// outside. When a service point has found something changed since the last
// idle call it returns at once, so the program looks first; else it blocks in one wait over every host descriptor until that tick, a
// source's deadline or a host event, and takes in what is ready. Nothing the
// program can observe changes while it sleeps, and the tick count comes
// from the clock, so on waking it reads what it would have read after a
// wake-up per tick.
void ReleaseTimeSlice(int64_t ticks);

// Blocks, taking host events, until host time `untilMicros`: the console's
// delay and other waits with a known end.
void WaitUntil(int64_t untilMicros);

// Takes in ready host events now: one non-blocking poll of every source,
// the keyboard refill and interrupt delivery, without the poll throttle of
// Service (which polls the host at most once per millisecond of host time
// and whenever it idles). For host bindings and tests that have just made
// something ready.
void TakeHostEvents();

// Devices call this when something a program can observe has changed, so the
// idle rule does not block while the machine is busy.
void NoteActivity();

// Host time now, microseconds, from the configured clock.
int64_t HostNow();

// Emulated milliseconds to host microseconds, by the clock scale.
int64_t EmulatedMillisToHostMicros(int64_t millis);

}  // namespace pc
