// Giving back the start-up's stack and heap pages.
#include "host/start_up_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace host {
namespace {

// Deeper than the start-up's calls reach. Below the stack's mapping is the
// kernel's guard gap, where nothing else is mapped; madvise skips (and
// reports) the part of the span that is not mapped.
constexpr uintptr_t StartUpStackBytes = 256 * 1024;

}  // namespace

__attribute__((noinline)) void GiveBackStartUpMemory() {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Two pages below this frame stay: the red zone below the stack pointer
  // and the madvise call itself.
  const uintptr_t top = (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & ~(page - 1)) - 2 * page;
  (void)madvise(reinterpret_cast<void*>(top - StartUpStackBytes), StartUpStackBytes, MADV_DONTNEED);
  malloc_trim(0);
}

}  // namespace host
