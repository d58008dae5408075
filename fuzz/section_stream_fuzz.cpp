// Fuzz target: arbitrary bytes read as a section stream by TrsStorage::SectionLoadFromStream.
//
// Input: one control byte, then the stream.
//   bit 0     the target: the top level, or the section "t\u" below existing content
//   bit 1     a storage that already holds keys and sections elsewhere
//   bits 2-7  unused
// A load either succeeds or raises TrsException with the loader's message; the tree stays sound
// either way. A successful load saved again must load back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/storage/StorageTestPeer.h"
#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

RawBytes Save(TrsStorage& s, WideStringView section) {
  TMemoryStream out;
  s.SectionSaveToStream(section, out);
  return RawBytes(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

bool Load(TrsStorage& s, WideStringView section, const uint8_t* data, size_t size) {
  TMemoryStream in;
  in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  try {
    s.SectionLoadFromStream(section, in);
    return true;
  } catch (const TrsException& e) {
    Check(e.Message() ==
          u"Storage library error: Can't load section \"" + WideString(section) + u"\" from stream.");
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  ++data;
  --size;
  const WideString section = (control & 1) ? u"t\\u" : u"";
  TrsStorage s(nullptr);
  if (control & 2) {
    s.WriteString(u"\\t\\keep", u"x");
    s.WriteInteger(u"\\t\\u\\old", 1);
    s.SectionAdd(u"\\other\\deep");
  }
  s.SetRootSection(u"other");
  const bool loaded = Load(s, section, data, size);
  Check(s.RootSection() == u"other");
  Check(TrsStorageTestPeer::CheckInvariant(s).empty());
  if (control & 2) Check(s.ReadString(u"\\t\\keep", u"") == u"x" || !(control & 1));
  if (!loaded) return 0;

  // Saved again, the section loads back to the same bytes.
  const RawBytes first = Save(s, section);
  TrsStorage copy(nullptr);
  Check(Load(copy, u"", reinterpret_cast<const uint8_t*>(first.data()), first.size()));
  Check(Save(copy, u"") == first);
  Check(TrsStorageTestPeer::CheckInvariant(copy).empty());
  return 0;
}
