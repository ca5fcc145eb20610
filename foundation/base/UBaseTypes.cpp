/*
 * Converts between TDateTime, whose fraction holds the local time of day, and Unix seconds in UTC.
 * Each direction adds or removes the local UTC offset that localtime_r reports for the instant
 * involved.
 */
#include "UBaseTypes.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace roamlens {

namespace {

long LocalOffsetSeconds(time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

TDateTime TDateTime::Now() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  return FromUnixTime(static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6);
}

TDateTime TDateTime::FromUnixTime(double unixSeconds) {
  const auto whole = static_cast<time_t>(std::floor(unixSeconds));
  // Example: with a +3600 s offset, Unix 0 gives 25569 + 3600/86400 ≈ 25569.0417.
  const double local = unixSeconds + static_cast<double>(LocalOffsetSeconds(whole));
  return TDateTime(UnixEpoch + local / 86400.0);
}

double TDateTime::ToUnixTime() const {
  const double naive = (FValue - UnixEpoch) * 86400.0;
  // The offset that applies at the moment in question; close enough across a DST change.
  const auto guess = static_cast<time_t>(std::floor(naive));
  return naive - static_cast<double>(LocalOffsetSeconds(guess - LocalOffsetSeconds(guess)));
}

}  // namespace roamlens
