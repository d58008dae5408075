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

}  // namespace vlmx
