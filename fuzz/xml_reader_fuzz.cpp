// The XML storage reader on arbitrary documents. The document is handed over as a stream that is
// not a memory stream, so the reader holds a copy of exactly the input's size and any read past
// its end is seen. A load either succeeds or raises the parser's TrsException (or the conversion
// error of a character reference) carrying the place of the fault; a tree that was read is
// written again, and what the writer produces must read without a crash. Loaded into an empty
// storage, the document gives the same tree whether the reader builds it in one go or through
// the tree's own operations.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/Exceptions.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

namespace {
// A read-only stream over the fuzzer's input.
class TInputStream : public TStream {
 public:
  TInputStream(const uint8_t* data, size_t size) : FData(data), FSize(static_cast<int64_t>(size)) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = count <= 0 ? 0 : std::min(count, FSize - FPos);
    if (n > 0) std::memcpy(buffer, FData + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? FPos
                                                            : FSize;
    FPos = std::clamp<int64_t>(base + offset, 0, FSize);
    return FPos;
  }

 private:
  const uint8_t* FData;
  int64_t FSize;
  int64_t FPos = 0;
};

// A failure always carries the place in the document where it was found.
bool Parse(TrsXMLData& data, TrsStorage& storage, TStream& stream) {
  try {
    data.LoadFromStream(stream);
    return true;
  } catch (const TrsException& e) {
    if (e.Line() < 1 || e.Column() < 1) __builtin_trap();
  } catch (const EConvertError& e) {
    if (e.Line() < 1 || e.Column() < 1) __builtin_trap();
  }
  return false;
}
// The document loaded by Load into an empty storage: its tables as text. Unwatched, the reader
// builds the tree in one go; with an OnKeyAdd handler, through the tree's own operations.
std::u16string LoadedTree(const uint8_t* input, size_t size, uint8_t flags, bool watched) {
  TrsXMLData data(nullptr);
  TrsStorage storage(nullptr);
  storage.SetOptions({});
  data.SetXMLOptions(TrsXMLDataOptions::FromBits(flags & 0x1F));
  storage.SetStorageData(&data);
  data.SetOnLoadFromStream(
      [=](TObject*, TStream* stream, bool&) { stream->WriteBuffer(input, static_cast<int64_t>(size)); });
  if (watched) storage.SetOnKeyAdd([](TObject*, const WideString&) {});
  try {
    storage.Load();
  } catch (const TrsException&) {
  } catch (const EConvertError&) {
  }
  std::u16string text;
  auto number = [&text](int64_t v) {
    text += u' ';
    for (char c : std::to_string(v)) text += static_cast<char16_t>(c);
  };
  for (int i = 0; i < storage.TotalSectionCount(); ++i) {
    const TrsSectionItem& item = *storage.SectionItemAt(i);
    text += item.Name;
    number(item.Id);
    number(item.ParentId);
    text += u'\n';
  }
  for (int i = 0; i < storage.TotalKeyCount(); ++i) {
    const TrsKeyItem& item = *storage.KeyItemAt(i);
    text += item.Name;
    number(item.SectionId);
    number(item.Value.Options);
    number(item.Value.kvType);
    if (item.Value.kvType == kvString) text += item.Value.VString();
    text += u'\n';
  }
  storage.SetStorageData(nullptr);
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  TrsXMLData data(nullptr);
  TrsStorage storage(nullptr);
  storage.SetOptions({});
  // The last byte picks the reading options; it stays part of the document.
  const uint8_t flags = size > 0 ? input[size - 1] : 0;
  data.SetXMLOptions(TrsXMLDataOptions::FromBits(flags & 0x1F));
  data.SetCompactOptions(TrsXMLCompactOptions::FromBits((flags >> 5) & 0x07));
  data.SetUnicode(flags & 0x80);
  if (flags & 0x40) storage.WriteInteger(u"\\a\\b", 1);  // a tree to merge into
  data.SetCurrentStorage(&storage);

  TInputStream stream(input, size);
  if (Parse(data, storage, stream)) {
    storage.SetRootSection(u"");
    TMemoryStream written;
    try {
      data.SaveToStream(written);
    } catch (const TrsException&) {  // a key type without a text form
      return 0;
    }
    storage.ClearAll();
    TInputStream again(written.Memory(), static_cast<size_t>(written.Size()));
    Parse(data, storage, again);
  }
  data.SetCurrentStorage(nullptr);

  // Built in one go or key by key, a document gives the same tree.
  if (LoadedTree(input, size, flags, false) != LoadedTree(input, size, flags, true)) __builtin_trap();
  return 0;
}
