/*
 * Adds the date and time parts of one GetLocalTime reading, already in local time.
 */
#include <windows.h>

#include "platform/locale/Format.h"

namespace vlmx {

TDateTime Now() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return EncodeDate(st.wYear, st.wMonth, st.wDay) +
         EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace vlmx
