// What a door costs the host while it waits at a prompt: the door's own key
// poll run on the real clock, with CPU time and the share of one core it
// used reported per second of waiting.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/machine.h"

static double CpuSeconds() {
  rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

static double WallSeconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The loop every prompt of a DOS door runs: is a key there, what time is it.
static void BM_WaitingAtAPrompt(benchmark::State& state) {
  pc::Boot(pc::MachineConfig{});
  double cpu = 0, wall = 0;
  uint64_t polls = 0;
  for (auto _ : state) {
    double cpuStart = CpuSeconds(), wallStart = WallSeconds();
    while (WallSeconds() - wallStart < 1.0) {
      benchmark::DoNotOptimize(pc::KeyPressed());
      benchmark::DoNotOptimize(pc::ReadBiosTicks());
      ++polls;
    }
    cpu += CpuSeconds() - cpuStart;
    wall += WallSeconds() - wallStart;
  }
  state.counters["core_share_percent"] = 100.0 * cpu / wall;
  state.counters["polls_per_second"] = polls / wall;
}
BENCHMARK(BM_WaitingAtAPrompt)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
