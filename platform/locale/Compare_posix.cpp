#include <memory>

#include "platform/locale/Compare.h"
#include "platform/locale/IcuCollator_posix.h"

namespace {

// Created on first use; its rank table is immutable and shared by every thread's clone.
const TIcuNameCollator& ProcessCollator() {
  static const TIcuNameCollator collator(CollationLocaleFromEnvironment());
  return collator;
}

const TIcuNameCollator& ThreadCollator() {
  thread_local const std::unique_ptr<TIcuNameCollator> collator = ProcessCollator().Clone();
  return *collator;
}

}  // namespace

int CompareTextLocale(WideStringView a, WideStringView b) {
  const int fast = ProcessCollator().CompareFast(a, b);
  if (fast != TIcuNameCollator::kNoFastAnswer) return fast;
  return ThreadCollator().CompareSlow(a, b);
}

int CompareTextLocaleSlow(WideStringView a, WideStringView b) { return ThreadCollator().CompareSlow(a, b); }
