// The tree every back end is tested with (tests/storage/backend_conformance_test.cpp, the
// settings front end's tests): every key type, key options, an empty section and awkward names
// (beyond ASCII, beyond the 8-bit code page, markup characters, an empty key name).
#pragma once

#include "storage/core/rsStorage.h"

namespace vlmx {

inline void FillFixture(TrsStorage& s) {
  s.WriteString(u"\\types\\string", u"plain text");
  s.WriteString(u"\\types\\digits", u"85");
  s.WriteString(u"\\types\\markup", u"<a & \"b\">\t'c'\r\nend");
  s.WriteString(u"\\types\\unicode", u"Gr\u00FC\u00DFe \u20AC \u03A9 \U0001F600");
  s.WriteBuffer(u"\\types\\buffer", "\x01\xAB\xFF", 3);
  s.WriteInteger(u"\\types\\integer", -7);
  s.WriteFloat(u"\\types\\float", 0.1);
  s.WriteCurrency(u"\\types\\currency", Currency::FromRaw(123456789));
  s.WriteDateTime(u"\\types\\date", 45000.25);
  s.WriteBoolean(u"\\types\\boolean", true);
  s.WritePoint(u"\\types\\point", TPoint{-3, 4});
  s.WriteInt64(u"\\types\\int64", -1234567890123LL);
  s.FindKey(u"\\types\\pointer", true);
  s.KeyWrapper().PKeyItem->Value.SetPointer(4096);
  s.FindKey(u"\\types\\empty", true);
  s.SetKeyOptions(u"\\types\\integer", koSectionAttribute);
  s.SetKeyOptions(u"\\types\\string", koValueAttribute);
  s.SetKeyOptions(u"\\types\\boolean", 0x0100);

  s.WriteInteger(u"\\names\\Gr\u00F6\u00DFe", 1);
  s.WriteInteger(u"\\names\\m\u03A9ga", 2);
  s.WriteInteger(u"\\names\\a<b", 6);
  s.WriteInteger(u"\\names\\a&amp;b", 3);
  s.WriteInteger(u"\\names\\say\"hi\"", 4);
  s.WriteString(u"\\names\\", u"empty name");
  s.WriteInteger(u"\\G\u00E9n\u00E9ral\\sub\\k", 5);
  s.SectionAdd(u"\\nothing");
}

}  // namespace vlmx
