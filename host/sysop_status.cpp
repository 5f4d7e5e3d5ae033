// The node's facts for the sysop's list.
#include "host/sysop_status.h"

#include <unistd.h>

#include <ctime>

#include "host/host_name.h"
#include "host/json_string.h"
#include "pc/bios.h"
#include "pc/door_status.h"

namespace host {
namespace {

// Start facts are kept here between requests, while the caller, activity and time left are read
// from the door's status for each answer. This stays "node files" until SetCallerVia replaces it.
std::string Via = "node files";
int Node = 0;
long long SinceEpoch = 0;

// The minutes left now, from the last reading the door made; -1 before it made one.
long MinutesLeft() {
  const pc::DoorStatus& status = pc::TheDoorStatus;
  if (status.SecondsLeft < 0) return -1;
  const uint32_t now = pc::ReadBiosTicks();
  // The tick count restarts at midnight, so a count below the reading's gets a day's ticks added.
  const uint32_t ticks = now >= status.AtTicks ? now - status.AtTicks : now + pc::TicksPerDay - status.AtTicks;
  // At 18.2 ticks a second, 1092 ticks are 10920 / 182 = 60 seconds: 3600 becomes 3540, or 59
  // minutes.
  const long long left = status.SecondsLeft - static_cast<long long>(ticks) * 10 / 182;
  // Overrun time gives 0, because -1 means no reading.
  return left > 0 ? static_cast<long>(left / 60) : 0;
}

}  // namespace

void SetCallerVia(const std::string& via) { Via = via; }

void NoteDoorStart(int node) {
  Node = node;
  SinceEpoch = std::time(nullptr);
}

std::string SysopStatusJson() {
  const std::time_t since = static_cast<std::time_t>(SinceEpoch);
  std::tm utc{};
  gmtime_r(&since, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The activity name goes in unescaped, so it must hold no quote or backslash.
  return "{\"node\":" + std::to_string(Node) + ",\"caller\":" + JsonString(pc::TheDoorStatus.Caller) +
         ",\"via\":" + JsonString(Via) + ",\"since\":\"" + stamp + "\",\"since_epoch\":" + std::to_string(SinceEpoch) +
         ",\"minutes_left\":" + std::to_string(MinutesLeft()) + ",\"doing\":\"" +
         pc::ActivityName(pc::TheDoorStatus.Activity) + "\",\"pid\":" + std::to_string(getpid()) +
         ",\"host\":" + JsonString(HostName()) + "}";
}

}  // namespace host
