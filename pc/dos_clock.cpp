// The calendar clock, read from the host's local time.
#include "pc/dos_clock.h"

#include <ctime>

namespace pc {

DateTime GetDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace pc
