// Name comparison: the locale-aware, case-insensitive comparison that orders and matches
// section and key names, string list items and element names.
//
// Windows: CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, ...).
// Linux:   an ICU collator for the user's locale (LC_ALL, LC_COLLATE, LANG; en_US when none) at
//          secondary strength (case ignored, accents not), with an ASCII fast path that orders
//          exactly as the collator does.
// Thread-safe.
#pragma once

#include "platform/core/Types.h"

// Negative, zero or positive. Raises EOSError when the OS comparison reports a failure.
int CompareTextLocale(WideStringView a, WideStringView b);

// The collator's own answer with no fast path; for tests and benchmarks.
int CompareTextLocaleSlow(WideStringView a, WideStringView b);

// Plain ordinal comparison folding 'a'..'z' to upper case only; the benchmark's floor.
int CompareTextOrdinalAscii(WideStringView a, WideStringView b);
