/*
 * Builds local time from one gettimeofday reading, so the seconds and milliseconds belong
 * together.
 */
#include <sys/time.h>
#include <time.h>

#include "platform/locale/Format.h"

namespace vlmx {

TDateTime Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const time_t seconds = tv.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // A leap second, 60, is held at 59.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                    static_cast<int>(tv.tv_usec / 1000));
}

}  // namespace vlmx
