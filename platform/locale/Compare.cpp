/*
 * Compares UTF-16 units with a to z raised to upper case, so '_' (95) sorts after 'a' (taken as
 * 65); a prefix comes first.
 */
#include "platform/locale/Compare.h"

namespace vlmx {

int CompareTextOrdinalAscii(WideStringView a, WideStringView b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t ca = a[i], cb = b[i];
    if (ca == cb) continue;
    if (ca >= u'a' && ca <= u'z') ca -= 32;
    if (cb >= u'a' && cb <= u'z') cb -= 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace vlmx
