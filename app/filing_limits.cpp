// The filing bounds read from the DOS environment.
#include "app/filing_limits.h"

#include <charconv>
#include <string>

#include "pc/dos_env.h"

namespace {

// The variable's whole number, or `fallback` when it is unset or no number
// from 1 up.
int32_t PositiveNumber(const char* name, int32_t fallback) {
  const std::string text = pc::GetEnv(name);
  int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && number >= 1 ? number : fallback;
}

}  // namespace

int32_t LockWaitSeconds() { return PositiveNumber("QUORLA_LOCK_WAIT_SECONDS", DefaultLockWaitSeconds); }

int32_t OrdersPerCall() { return PositiveNumber("QUORLA_ORDERS_PER_CALL", DefaultOrdersPerCall); }
