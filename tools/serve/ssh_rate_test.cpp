#include "tools/serve/ssh_rate.h"

#include <gtest/gtest.h>

namespace serve {
namespace {

// Connections from `host` at `now` until one is refused: how many were taken.
int TakenAt(SshRate& rate, const SshRateLimits& limits, const std::string& host, int64_t now) {
  int taken = 0;
  while (TakeSshArrival(rate, limits, host, now).empty() && taken < 1000) ++taken;
  return taken;
}

TEST(SshRate, OneAddressGetsAMinutesWorthAtOnceThenOneInEachShare) {
  SshRate rate;
  const SshRateLimits limits{100, 6};  // one every 10 s from an address
  EXPECT_EQ(TakenAt(rate, limits, "192.0.2.1", 1000), 6);
  EXPECT_EQ(TakeSshArrival(rate, limits, "192.0.2.1", 1000),
            "more than 6 new SSH connections a minute from 192.0.2.1");
  EXPECT_EQ(TakenAt(rate, limits, "192.0.2.1", 10999), 0);
  EXPECT_EQ(TakenAt(rate, limits, "192.0.2.1", 11000), 1);
  EXPECT_EQ(TakenAt(rate, limits, "192.0.2.2", 11000), 6);  // another address has its own
  EXPECT_EQ(TakenAt(rate, limits, "192.0.2.1", 71000), 6);  // full again a minute after the last
}

TEST(SshRate, TheOverallBoundHoldsAcrossAddresses) {
  SshRate rate;
  const SshRateLimits limits{4, 100};
  int taken = 0;
  for (int i = 0; i < 10; ++i) taken += TakenAt(rate, limits, "198.51.100." + std::to_string(i), 0);
  EXPECT_EQ(taken, 4);
  EXPECT_EQ(TakeSshArrival(rate, limits, "198.51.100.99", 0), "more than 4 new SSH connections a second");
  EXPECT_EQ(TakenAt(rate, limits, "198.51.100.99", 250), 1);
  // A connection refused by the overall bound does not count against its address.
  EXPECT_EQ(TakenAt(rate, limits, "198.51.100.1", 2000), 4);
  // One whose address is not known yet meets the overall bound alone.
  const SshRateLimits onePerMinute{100, 1};
  EXPECT_EQ(TakenAt(rate, onePerMinute, "", 10000), 100);
  EXPECT_EQ(rate.FullAt.count(""), 0u);
}

TEST(SshRate, AnIpv6HostCountsByItsSlash64) {
  SshRate rate;
  const SshRateLimits limits{100, 2};
  EXPECT_EQ(TakeSshArrival(rate, limits, "2001:db8:1:2::1", 0), "");
  EXPECT_EQ(TakeSshArrival(rate, limits, "2001:db8:1:2:ffff::9", 0), "");
  EXPECT_EQ(TakeSshArrival(rate, limits, "2001:db8:1:2::77", 0),
            "more than 2 new SSH connections a minute from 2001:db8:1:2::/64");
  EXPECT_EQ(TakeSshArrival(rate, limits, "2001:db8:1:3::1", 0), "");
  EXPECT_EQ(TakeSshArrival(rate, limits, "::ffff:192.0.2.1", 0), "");  // a mapped IPv4 address is its own
  EXPECT_EQ(TakeSshArrival(rate, limits, "::ffff:192.0.2.2", 0), "");
}

TEST(SshRate, AddressesWhoseBucketsAreFullAreForgotten) {
  SshRate rate;
  const SshRateLimits limits{100000, 60};
  for (int i = 0; i < 5000; ++i) TakeSshArrival(rate, limits, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 0);
  EXPECT_EQ(rate.FullAt.size(), 5000u);
  TakeSshArrival(rate, limits, "10.99.0.1", 1000);  // a second on, each of them is full again
  EXPECT_EQ(rate.FullAt.size(), 1u);
}

}  // namespace
}  // namespace serve
