// Name comparison: the locale-aware, case-insensitive comparison that orders and matches
// section and key names, string list items and element names.
//
//   CompareTextLocale(u"Jpegquality.value", u"jpegquality.Value") == 0
//   CompareTextLocale(u"_a", u"a") < 0
//
// Windows: CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, ...).
// Linux:   an ICU collator for the user's locale (the first non-empty of LC_ALL, LC_COLLATE,
//          LANG; en_US when none is set or it is "C"/"POSIX") at secondary strength (case
//          ignored, accents not), with an ASCII fast path that orders exactly as the collator
//          does. The collator is created once per process and cloned once per thread.
// The two targets agree on equality and on the order of letters and digits; they differ on
// the order of some punctuation ("a_b" against "a.b", hyphens).
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Types.h"

namespace vlmx {

// Negative, zero or positive. Raises EOSError when the OS comparison reports a failure.
int CompareTextLocale(WideStringView a, WideStringView b);

// The collator's own answer with no fast path; for tests and benchmarks.
int CompareTextLocaleSlow(WideStringView a, WideStringView b);

// The name's ranks, when the comparison can answer from them alone: then two names that both
// have ranks compare as their rank strings do (byte by byte, a prefix first) and are equal
// exactly when their rank strings are. False (ranks unspecified) when the name needs the full
// comparison; always false where the platform offers no such ranks.
bool CompareTextLocaleRanks(WideStringView name, std::string& ranks);

// A word that orders names by their first eight characters, for searches that compare one name
// with many: when two names both have a word (not 0), different words order the names (the lower
// first) and equal words whose lowest byte is 0 (names of fewer than eight characters) mean equal
// names; equal words otherwise, or a 0, leave the answer to CompareTextLocale. For a name that has
// ranks, its first eight ranks, most significant first, padded with zeros. Always 0 where the
// platform offers no ranks.
uint64_t CompareTextLocaleWord(WideStringView name);

// Plain ordinal comparison folding 'a'..'z' to upper case only; the benchmark's floor.
int CompareTextOrdinalAscii(WideStringView a, WideStringView b);

}  // namespace vlmx
