// The SSH arrival rate bounds.
#include "tools/serve/ssh_rate.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace serve {
namespace {

// How many addresses may be remembered before the full buckets are swept
// out; an address is remembered only while its bucket is not full, and
// only taken connections add one, so the overall rate bounds it too.
constexpr size_t SweepAt = 4096;

// The address a per-address bound counts: an IPv6 address by its /64.
std::string Source(const std::string& host) {
  in6_addr address;
  if (inet_pton(AF_INET6, host.c_str(), &address) != 1 || IN6_IS_ADDR_V4MAPPED(&address)) return host;
  std::memset(address.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN];
  return inet_ntop(AF_INET6, &address, text, sizeof text) ? std::string(text) + "/64" : host;
}

// One bucket of `size` tokens refilled over `spanMicros`: true, and one
// token taken, when one is there.
bool Take(int64_t& fullAt, int64_t now, int size, int64_t spanMicros) {
  const int64_t each = spanMicros / size;
  const int64_t from = std::max(fullAt, now);
  if (from + each > now + spanMicros) return false;
  fullAt = from + each;
  return true;
}

}  // namespace

std::string TakeSshArrival(SshRate& rate, const SshRateLimits& limits, const std::string& host, int64_t nowMillis) {
  const int64_t now = nowMillis * 1000;
  constexpr int64_t Second = 1000000, Minute = 60 * Second;
  if (rate.FullAt.size() >= SweepAt)
    std::erase_if(rate.FullAt, [now](const auto& entry) { return entry.second <= now; });
  const std::string source = Source(host);
  const auto found = rate.FullAt.find(source);
  int64_t fullAt = found == rate.FullAt.end() ? 0 : found->second;
  int64_t allFullAt = rate.AllFullAt;
  if (!host.empty() && !Take(fullAt, now, limits.PerAddressPerMinute, Minute))
    return "more than " + std::to_string(limits.PerAddressPerMinute) + " new SSH connections a minute from " + source;
  if (!Take(allFullAt, now, limits.PerSecond, Second))
    return "more than " + std::to_string(limits.PerSecond) + " new SSH connections a second";
  if (!host.empty()) rate.FullAt[source] = fullAt;
  rate.AllFullAt = allFullAt;
  return "";
}

}  // namespace serve
