// Power-on, host sources and the service point with its idle rule.
#include "pc/machine.h"

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/cpu.h"
#include "pc/dos_file.h"
#include "pc/heap.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/program.h"
#include "pc/video.h"

namespace pc {

static int64_t RealNowMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

static int RealWait(pollfd* fds, int count, int64_t timeoutMicros) {
  timespec ts{timeoutMicros / 1000000, (timeoutMicros % 1000000) * 1000};
  return ppoll(fds, count, timeoutMicros < 0 ? nullptr : &ts, nullptr);
}

// The kernel's scheduling attributes (sched_setattr), as far as they are used.
struct SchedulingAttributes {
  uint32_t Size = sizeof(SchedulingAttributes);
  uint32_t Policy = SCHED_OTHER;
  uint64_t Flags = 0;
  int32_t Nice = 0;
  uint32_t Priority = 0;
  uint64_t RuntimeNanos = 0;  // for the normal and batch classes: the time slice asked for (0: the default)
  uint64_t DeadlineNanos = 0;
  uint64_t PeriodNanos = 0;
};

// While the machine runs without rest: the batch class, which does not
// preempt on waking, with the longest time slice, so a door that wakes for a
// key runs before it. A process may move between these and back without
// privileges, unlike a nice step, which it could not take back. A kernel
// without slices of choice still takes the class.
static void RealRunsWithoutRest(bool running) {
  SchedulingAttributes a;
  a.Policy = running ? SCHED_BATCH : SCHED_OTHER;
  a.RuntimeNanos = running ? 100000000 : 0;
  if (syscall(SYS_sched_setattr, 0, &a, 0) == 0) return;
  sched_param priority{};
  sched_setscheduler(0, a.Policy, &priority);
}

const HostClock RealClock = {RealNowMicros, RealWait, RealRunsWithoutRest};

void (*ScreenObserver)() = nullptr;

namespace {
// Services in a row with nothing changed before the machine blocks.
constexpr int IdleThreshold = 50;
constexpr int64_t HostPollIntervalMicros = 1000;
constexpr int64_t ScreenRedrawIntervalMicros = 15000;
// A machine that has not slept this long in a wait for a whole run of this
// length is drawing output as fast as its line takes it.
constexpr int64_t RestMicros = 1000;
constexpr int64_t RunWithoutRestMicros = 20000;

MachineConfig config;
std::vector<HostSource> sources;
std::vector<pollfd> pollSet;
bool active;  // something changed since the last service
bool changedSinceIdleCall;  // a service found a change after the last idle call
int quietServices;
bool inService;
uint32_t lastTick;
int64_t lastHostPoll;
int64_t lastScreenCall;
uint64_t drawnGeneration;
int64_t lastRest;        // host time at which the last wait that slept ended
bool runningWithoutRest;  // told to the clock

// Service does not nest: a handler delivered from it, or a source's Take,
// may reach a service point again, which then does nothing.
struct ServiceGuard {
  bool Entered;
  ServiceGuard() : Entered(!inService) { inService = true; }
  ~ServiceGuard() {
    if (Entered) inService = false;
  }
};

short EventsOf(const HostSource& s) {
  if (s.Fd < 0) return 0;
  return s.Events != nullptr ? s.Events(s.Context) : POLLIN;
}

// Calls every source's Take with the revents in pollSet (built by
// BuildPollSet). A Take may add or remove sources, so it runs on a copy.
bool TakeSources() {
  static std::vector<HostSource> now;
  static std::vector<pollfd> polled;
  now.assign(sources.begin(), sources.end());
  polled.assign(pollSet.begin(), pollSet.end());
  bool changed = false;
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i].Take(now[i].Context, polled[i].revents)) changed = true;
  return changed;
}

// One pollfd per source, in the same order; unwatched ones have fd -1,
// which poll() skips.
void BuildPollSet() {
  pollSet.resize(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    short events = EventsOf(sources[i]);
    pollSet[i] = {events != 0 ? sources[i].Fd : -1, events, 0};
  }
}

bool PollHost(int64_t timeoutMicros) {
  BuildPollSet();
  config.Clock.Wait(pollSet.data(), static_cast<int>(pollSet.size()), timeoutMicros);
  lastHostPoll = HostNow();
  return TakeSources();
}

void DrawScreen(int64_t now, bool force) {
  if (ScreenObserver == nullptr || ScreenGeneration() == drawnGeneration) return;
  if (!force && now - lastScreenCall < ScreenRedrawIntervalMicros) return;
  drawnGeneration = ScreenGeneration();
  lastScreenCall = now;
  ScreenObserver();
}

// What the machine does with host events just taken in: keys into the
// buffer, interrupts delivered.
bool Absorb() {
  bool changed = RefillKeyboardBuffer();
  if (InterruptsEnabled()) changed |= DeliverPendingInterrupts();
  return changed;
}

void TellRunning(bool running) {
  runningWithoutRest = running;
  if (config.Clock.RunsWithoutRest != nullptr) config.Clock.RunsWithoutRest(running);
}

void NoteRun(int64_t now) {
  if (!runningWithoutRest && now - lastRest >= RunWithoutRestMicros) TellRunning(true);
}

void NoteWait(int64_t from, int64_t to) {
  if (to - from < RestMicros) return;
  lastRest = to;
  if (runningWithoutRest) TellRunning(false);
}

// Everything a service point does short of blocking; answers whether
// anything changed since the last one.
bool ServicePass(bool pollNow) {
  int64_t now = HostNow();
  bool changed = false;
  if (pollNow || now - lastHostPoll >= HostPollIntervalMicros) changed |= PollHost(0);
  changed |= Absorb();
  uint32_t tick = TicksAt(now);
  if (tick != lastTick) {
    lastTick = tick;
    changed = true;
  }
  DrawScreen(now, false);
  NoteRun(now);
  changed |= active;
  active = false;
  changedSinceIdleCall |= changed;
  return changed;
}

// The earliest deadline a source asks for, or `untilMicros` when none is
// earlier.
int64_t EarliestDeadline(int64_t untilMicros) {
  int64_t deadline = untilMicros;
  for (const HostSource& s : sources) {
    int64_t d = s.NextDeadlineMicros != nullptr ? s.NextDeadlineMicros(s.Context) : -1;
    if (d >= 0) deadline = std::min(deadline, d);
  }
  return deadline;
}

// Blocks in one wait over every watched descriptor until `untilMicros` or a
// source's earlier deadline, then takes in what is ready, so that an
// interrupt it raises is delivered before the program's next step. A source
// due now (a line with bytes to write out) is taken first, as a poll that
// found nothing ready would take it, without the poll: when that changes
// nothing the wait follows at once, so a byte written before a delay costs
// no wake-up of its own.
void Block(int64_t untilMicros) {
  int64_t now = HostNow();
  DrawScreen(now, true);
  // A source due now answers the time it was asked: the clock is read after it.
  if (EarliestDeadline(untilMicros) <= HostNow()) {
    BuildPollSet();
    bool changed = TakeSources();
    if (Absorb() || changed) {
      active = true;
      return;
    }
  }
  int64_t deadline = EarliestDeadline(untilMicros);
  now = HostNow();
  if (PollHost(std::max<int64_t>(deadline - now, 0))) active = true;
  NoteWait(now, lastHostPoll);
  if (Absorb()) active = true;
}
}  // namespace

void Boot(MachineConfig c) {
  config = std::move(c);
  sources.clear();
  pollSet.clear();
  active = false;
  changedSinceIdleCall = false;
  quietServices = 0;
  inService = false;
  int64_t now = HostNow();
  lastHostPoll = now - HostPollIntervalMicros;
  lastScreenCall = now - ScreenRedrawIntervalMicros;
  lastRest = now;
  runningWithoutRest = false;
  ExitProc = nullptr;
  ExitCode = 0;
  ResetPorts();
  ResetCpu();
  ResetPic();
  ResetBios(config.StartSecondsOfDay, now, config.ClockScale);
  lastTick = TicksAt(now);
  CloseAllFiles();
  ResetHeap(config.HeapBytes);
  ResetVideo();
  drawnGeneration = ScreenGeneration() - 1;
  ResetConsole();
}

void PowerOff() {
  CloseAllFiles();
  ResetHeap(0);
}

const MachineConfig& Config() { return config; }

void AddHostSource(const HostSource& source) { sources.push_back(source); }

void RemoveHostSource(void* context) {
  std::erase_if(sources, [&](const HostSource& s) { return s.Context == context; });
}

void Service() {
  ServiceGuard guard;
  if (!guard.Entered) return;
  if (ServicePass(false)) {
    quietServices = 0;
  } else if (++quietServices >= IdleThreshold) {
    Block(NextTickHostMicros(HostNow()));
    quietServices = 0;
  }
}

// The pass of a port access, out of line: the check before it is small
// enough to sit in every In and Out, the pass is not.
namespace {
[[gnu::noinline]] void AccessPass() {
  ServiceGuard guard;
  if (ServicePass(false)) quietServices = 0;
}
}  // namespace

// Straight-line port access is not waiting for anything, so it never counts
// towards the idle rule; and since it runs on every register a driver
// touches, it skips the pass while nothing can be due.
void ServiceAccess() {
  if (inService) return;
  if (!(InterruptsEnabled() && InterruptDeliverable()) && HostNow() - lastHostPoll < HostPollIntervalMicros)
    return;
  AccessPass();
}

void ReleaseTimeSlice(int64_t ticks) {
  ServiceGuard guard;
  if (!guard.Entered) return;
  quietServices = 0;
  // A change taken in at any service point since the last idle call (a byte
  // the interrupt handler put in a ring while the program was busy with its
  // checks) may not have been looked at yet.
  ServicePass(false);
  bool changed = changedSinceIdleCall;
  changedSinceIdleCall = false;
  if (changed) {
    // The program waits: what it wrote before (the echo of the key just
    // taken) goes out now, not one more idle round later. A source due now
    // answers the time it was asked: the clock is read after it.
    if (EarliestDeadline(std::numeric_limits<int64_t>::max()) <= HostNow()) changedSinceIdleCall |= PollHost(0);
    return;
  }
  Block(TicksOnHostMicros(HostNow(), config.SleepThroughTicks ? ticks : 1));
}

void TakeHostEvents() {
  ServiceGuard guard;
  if (!guard.Entered) return;
  if (ServicePass(true)) quietServices = 0;
}

// Nothing of the program runs until the end, so no tick needs a wake-up.
void WaitUntil(int64_t untilMicros) {
  ServiceGuard guard;
  if (!guard.Entered) return;
  do {
    if (!ServicePass(false) && HostNow() < untilMicros) Block(untilMicros);
  } while (HostNow() < untilMicros);
  quietServices = 0;
}

void NoteActivity() { active = true; }

int64_t HostNow() { return config.Clock.NowMicros(); }

int64_t EmulatedMillisToHostMicros(int64_t millis) {
  double scale = config.ClockScale > 0 ? config.ClockScale : 1.0;
  return static_cast<int64_t>(static_cast<double>(millis) * 1000.0 / scale + 0.5);
}

}  // namespace pc
