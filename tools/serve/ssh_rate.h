// How fast new SSH connections may arrive: each one costs the server a
// process and a key exchange before the caller has given anything, so a
// flood of handshakes from one address, or from many, is bounded in rate
// as well as in number. Two bounds, as a token bucket each (kept as the
// time the bucket is next empty): so many connections a second overall,
// and so many a minute from one address (an IPv6 address counts by its
// /64, which one host has to itself). A bucket starts full, so a burst of
// a second's (or a minute's) worth passes at once. Only connections taken
// count; a refused one costs nothing but its accept. Time comes in as a
// value, so the bounds are tested on a fake clock.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace serve {

struct SshRateLimits {
  int PerSecond = 10;          // new SSH connections a second, from everywhere
  int PerAddressPerMinute = 20;  // ... from one address
};

struct SshRate {
  int64_t AllFullAt = 0;                     // microseconds: the overall bucket is full again then
  std::map<std::string, int64_t> FullAt;     // by address (or /64): entries are dropped once full again
};

// Whether a new connection from `host` may be taken at `nowMillis`: "" and
// counted when it may, else the reason for the log. An empty host (not
// known yet, behind a balancer) meets the overall bound alone.
std::string TakeSshArrival(SshRate& rate, const SshRateLimits& limits, const std::string& host, int64_t nowMillis);

}  // namespace serve
