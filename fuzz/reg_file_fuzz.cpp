// The registry editor's .reg files on arbitrary bytes. Reading either succeeds or raises
// ERegFileError; keys that were read are written again, and the written file must read back to
// the same keys and write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/RegEditFile.h"

using namespace vlmx;

using namespace Registry;

namespace {
bool Same(const std::vector<TRegFileKey>& a, const std::vector<TRegFileKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Path != b[i].Path || a[i].Delete != b[i].Delete || a[i].Values.size() != b[i].Values.size())
      return false;
    for (size_t v = 0; v < a[i].Values.size(); ++v) {
      const TRegFileValue& x = a[i].Values[v];
      const TRegFileValue& y = b[i].Values[v];
      if (x.Name != y.Name || x.Delete != y.Delete || x.Type != y.Type || x.Data != y.Data) return false;
    }
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TRegFileKey> keys;
  try {
    keys = ParseRegFile(std::string_view(reinterpret_cast<const char*>(data), size), u"fuzz.reg");
  } catch (const ERegFileError&) {
    return 0;
  }
  const RawBytes bytes = WriteRegFile(keys);
  const std::vector<TRegFileKey> back = ParseRegFile(bytes, u"back.reg");
  if (!Same(keys, back)) std::abort();
  if (WriteRegFile(back) != bytes) std::abort();
  return 0;
}
