// The calendar date and time of day, as DOS's clock services give them.
#pragma once

namespace pc {

struct DateTime {
  int Year, Month, Day;       // 1980.., 1..12, 1..31
  int Hour, Minute, Second;
};

// The host's local date and time: DOS's clock is set from it at boot.
DateTime GetDateTime();

}  // namespace pc
