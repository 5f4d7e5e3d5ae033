/*
 * Reads the CLOCK_MONOTONIC time in whole microseconds or milliseconds, rounded down, unaffected
 * by wall-clock changes.
 */
#include "host/monotonic_clock.h"

#include <time.h>

namespace host {

int64_t MonotonicMicros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

int64_t MonotonicMillis() { return MonotonicMicros() / 1000; }

}  // namespace host
