// Fuzz target: arbitrary bytes decoded as an array buffer by TrsKeyWrapper::GetAsArray.
//
// Input: the bytes of the kvBuffer key. Decoding either succeeds or raises TrsException with the
// array read error, and then leaves the Variant alone. A decoded array is never longer than the
// bytes allow; encoded again (when all its elements have a layout) it decodes to as many
// elements of the same kinds and values; texts stay texts (8-bit ones pass through the code page
// and wide ones without characters above U+00FF come back 8-bit).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "storage/core/rsStorage.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TrsStorage s(nullptr);
  s.WriteBuffer(u"\\k", data, static_cast<int>(size));
  Variant values = int32_t{-1};
  int count = 0;
  try {
    count = s.ReadArray(u"\\k", values);
  } catch (const TrsException& e) {
    Check(e.Message() == u"TrsStorage get key value error: Can't read value of key \"\\k\" as array type.");
    Check(values == Variant(int32_t{-1}));
    return 0;
  }
  if (size == 0) {
    Check(count == 0 && values == Variant(int32_t{-1}));
    return 0;
  }
  Check(count >= 0 && static_cast<size_t>(count) <= (size - 4) / 4);
  Check(values.IsArray() && values.ArrayLowBound() == 0 && values.ArrayHighBound() == count - 1);

  try {
    s.WriteArray(u"\\k", values);
  } catch (const TrsException&) {
    // An unknown code left an empty element, which has no layout.
    bool hasEmpty = false;
    for (int i = 0; i < count; ++i) hasEmpty |= values.GetElement(i).IsEmpty();
    Check(hasEmpty);
    return 0;
  }
  Variant again;
  Check(s.ReadArray(u"\\k", again) == count);
  for (int i = 0; i < count; ++i) {
    const Variant a = values.GetElement(i);
    const Variant b = again.GetElement(i);
    if (a.IsString()) {
      // A text without characters above U+00FF comes back in the 8-bit form.
      Check(b.IsString());
      if (a.VarType() == varUString && rsHasWideChars(a.AsWideString())) Check(a == b);
      continue;
    }
    Check(a.VarType() == b.VarType());
    if (a.VarType() == varDouble || a.VarType() == varDate) {
      const double x = a.VarType() == varDate ? a.AsDate() : a.AsDouble();
      const double y = b.VarType() == varDate ? b.AsDate() : b.AsDouble();
      Check(std::memcmp(&x, &y, sizeof x) == 0);  // NaNs included
    } else {
      Check(a == b);
    }
  }
  return 0;
}
