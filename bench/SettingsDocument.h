// The generated settings document of the benchmarks: sections of 100 keys mixing integers,
// floats, strings with entities, hex blobs and booleans, written by our own XML writer in its
// default form (CR LF line breaks, two-space indentation). 100 sections make about 1 MB, 1,000
// sections about 10 MB.
//
//   const std::string& doc = DocumentFor(1000);
#pragma once

#include <map>
#include <string>

#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

inline WideString Number(int n, int digits) {
  WideString s(static_cast<size_t>(digits), u'0');
  for (int i = digits - 1; i >= 0; --i, n /= 10)
    s[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + n % 10);
  return s;
}

// A storage bound to XML data that reads from and writes to memory streams.
struct Bench {
  TrsXMLData Data{nullptr};
  TrsStorage Storage{nullptr};
  Bench() {
    Storage.SetOptions({});
    Data.SetCurrentStorage(&Storage);
  }
  ~Bench() { Data.SetCurrentStorage(nullptr); }
};

// The document for a number of sections, written by our own writer from a generated tree.
inline const std::string& DocumentFor(int sections) {
  static std::map<int, std::string> cache;
  auto [it, fresh] = cache.try_emplace(sections);
  if (!fresh) return it->second;
  Bench b;
  const WideString text =
      u"Tom & Jerry <in> \"quotes\" and 'apostrophes', a string long enough to matter in a settings "
      u"file & a bit more";
  std::string blob(50, '\0');
  for (int s = 0; s < sections; ++s) {
    const WideString section = u"\\section" + Number(s, 4) + u"\\";
    for (int k = 0; k < 100; ++k) {
      const WideString key = section + u"key" + Number(k, 3);
      switch (k % 5) {
        case 0:
          b.Storage.WriteInteger(key, s * 100000 + k * 37 - 5000);
          break;
        case 1:
          b.Storage.WriteFloat(key, s + k / 64.0 + 0.5);
          break;
        case 2:
          b.Storage.WriteString(key, text + Number(k, 3));
          break;
        case 3:
          for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(s * 31 + k * 7 + i);
          b.Storage.WriteBuffer(key, blob.data(), static_cast<int>(blob.size()));
          break;
        default:
          b.Storage.WriteBoolean(key, (s + k) % 2 == 0);
      }
    }
  }
  TMemoryStream out;
  b.Data.SaveToStream(out);
  it->second.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  return it->second;
}
