// The sysop's bounds on filing orders, from DOS variables the host checked
// before the door started (host/settings.h; unset: the same defaults).
#pragma once
#include <cstdint>

// QUORLA_LOCK_WAIT_SECONDS: how long a filing waits for the area's lock.
constexpr int32_t DefaultLockWaitSeconds = 10;
int32_t LockWaitSeconds();
// QUORLA_ORDERS_PER_CALL: how many orders one call may save.
constexpr int32_t DefaultOrdersPerCall = 100;
int32_t OrdersPerCall();
