// The text of a storage tree, one line per section and key, as `vlmxstore dump` and `reg-dump`
// print it and the registry converter's dry run shows what it would write:
//
//   \copyrighttag.Value<TAB>kvString<TAB>Studio North & Co.
//   vellumix3\<TAB>section
//   \vellumix3\jpegquality.Value<TAB>kvInteger<TAB>75
#pragma once

#include <iosfwd>

namespace vlmx {

class TrsStorage;

// One line per item of the tree, depth first, each run in table order: the current section's
// keys, then each child section ("a\b\" TAB "section") followed by its own content. A key is its
// full name, TAB, its type name (kvString, ...), TAB and its text with backslash, TAB, CR and LF
// written as \\, \t, \r, \n and other characters below U+0020 as \xHH; UTF-8. Walks the whole
// tree; the storage's root section is its top afterwards.
void DumpTree(TrsStorage& storage, std::ostream& out);

// The same tree as one JSON document (apps/catalogue/JsonWriter.h), in the same order: an object
// of the top level's "keys" and "sections", each section an object of its own "keys" and
// "sections" by name, each key {"type": "kvString", "value": ...}. Values: kvString as a string;
// kvInteger, kvInt64, kvPointer and kvFloat as numbers (a float that is not finite as the string
// "NaN", "Infinity" or "-Infinity"); kvBoolean as true or false; kvPoint as {"x": X, "y": Y};
// kvBuffer as a string of upper-case hex digit pairs; kvEmpty as null; kvCurrency, kvDateTime
// and codes above kvPointer ("kv11") as their text. Walks the whole tree as DumpTree does.
void DumpTreeJson(TrsStorage& storage, std::ostream& out);

}  // namespace vlmx
