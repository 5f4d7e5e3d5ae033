// The host's monotonic clock, for deadlines outside the emulated PC (the
// server's login times, a hook's run limit, a client's answer wait).
#pragma once
#include <cstdint>

namespace host {

int64_t MonotonicMillis();
int64_t MonotonicMicros();

}  // namespace host
