// Compound values: the key wrapper's array, buffer, stream, persistent-object and component
// conversions, and the storage's string lists, their Read/Write operations and SectionValues.
// The section stream is in rsSectionStream.cpp.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/components/Filer.h"
#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"

namespace {

// The bytes of a value: a kvBuffer's bytes or a kvString's UTF-16LE units; none otherwise.
std::string_view ValueBytes(const TrsKeyItem* item) {
  if (item == nullptr) return {};
  const TrsKeyValue& v = item->Value;
  if (v.kvType == kvBuffer) return v.VBuffer();
  if (v.kvType == kvString) {
    const WideStringView text = v.VString();
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(WideChar)};
  }
  return {};
}

// Little-endian output into a byte string.
void PutLE(RawBytes& out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Array buffer decoding: a forward cursor over the bytes; false at the first field that runs past
// the end.
class ArrayCursor {
 public:
  explicit ArrayCursor(std::string_view bytes) : FBytes(bytes) {}
  size_t Left() const { return FBytes.size() - FPos; }
  bool Get(uint64_t& value, size_t size) {
    if (Left() < size) return false;
    value = 0;
    for (size_t i = size; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(FBytes[FPos + i]);
    FPos += size;
    return true;
  }
  bool Take(std::string_view& bytes, size_t size) {
    if (Left() < size) return false;
    bytes = FBytes.substr(FPos, size);
    FPos += size;
    return true;
  }

 private:
  std::string_view FBytes;
  size_t FPos = 0;
};

constexpr uint32_t kWideTextFlag = 0x80000000u;
constexpr uint32_t kMaxArrayElements = 1u << 24;

}  // namespace

// ---- Scratch stream -------------------------------------------------------------------------

TMemoryStream& TrsKeyWrapper::MemStream() {
  if (!FMemStream) FMemStream = std::make_unique<TMemoryStream>();
  FMemStream->Clear();
  return *FMemStream;
}

// ---- Arrays ---------------------------------------------------------------------------------

int TrsKeyWrapper::GetAsArray(Variant& values) {
  const std::string_view bytes = ValueBytes(PKeyItem);
  if (bytes.empty()) return 0;
  auto malformed = [this]() { RaiseReadError(SrsTypeArray); };
  ArrayCursor in(bytes);
  uint64_t word = 0;
  if (!in.Get(word, 4)) malformed();
  const auto count = static_cast<int32_t>(static_cast<uint32_t>(word));
  // Every element takes at least its 4-byte code.
  if (count < 0 || static_cast<uint64_t>(count) > in.Left() / 4 ||
      static_cast<uint32_t>(count) > kMaxArrayElements)
    malformed();
  Variant result = Variant::CreateArray(0, count - 1, varVariant);
  for (int32_t i = 0; i < count; ++i) {
    if (!in.Get(word, 4)) malformed();
    const auto code = static_cast<int32_t>(static_cast<uint32_t>(word));
    uint64_t raw = 0;
    switch (code) {
      case varSmallint:
        if (!in.Get(raw, 2)) malformed();
        result.PutElement(i, static_cast<int16_t>(static_cast<uint16_t>(raw)));
        break;
      case varInteger:
        if (!in.Get(raw, 4)) malformed();
        result.PutElement(i, static_cast<int32_t>(static_cast<uint32_t>(raw)));
        break;
      case varSingle:
        if (!in.Get(raw, 4)) malformed();
        result.PutElement(i, static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw))));
        break;
      case varDouble:
        if (!in.Get(raw, 8)) malformed();
        result.PutElement(i, std::bit_cast<double>(raw));
        break;
      case varCurrency:
        if (!in.Get(raw, 8)) malformed();
        result.PutElement(i, Currency::FromRaw(static_cast<int64_t>(raw)));
        break;
      case varDate:
        if (!in.Get(raw, 8)) malformed();
        result.PutElement(i, Variant::FromDate(std::bit_cast<double>(raw)));
        break;
      case varBoolean:
        if (!in.Get(raw, 1)) malformed();
        result.PutElement(i, raw != 0);
        break;
      case varByte:
        if (!in.Get(raw, 1)) malformed();
        result.PutElement(i, static_cast<uint8_t>(raw));
        break;
      case varOleStr:
      case varString:
      case varUString: {
        if (!in.Get(raw, 4)) malformed();
        const auto length = static_cast<uint32_t>(raw);
        std::string_view text;
        if (length & kWideTextFlag) {
          const uint32_t size = length & ~kWideTextFlag;
          if (size % 2 != 0 || !in.Take(text, size)) malformed();
          WideString wide(size / 2, u'\0');
          std::memcpy(wide.data(), text.data(), size);
          if constexpr (std::endian::native == std::endian::big) {
            for (WideChar& c : wide) c = static_cast<WideChar>((c >> 8) | (c << 8));
          }
          result.PutElement(i, Variant(wide));
        } else {
          if (!in.Take(text, length)) malformed();
          result.PutElement(i, Variant::FromAnsi(AnsiString(text)));
        }
        break;
      }
      default:  // left empty, no payload
        break;
    }
  }
  values = std::move(result);
  return count;
}

// The whole buffer is encoded before the key is touched: a value that is no array, or holds an
// element of a kind the layout has no code for, raises and leaves the key as it was.
void TrsKeyWrapper::SetAsArray(const Variant& values) {
  if (!PKeyItem) return;
  if (!values.IsArray()) rsRaiseError(eaSetKeyValue, rsFormat(SrsCantWriteKey, {FullName(), SrsTypeArray}));
  const int32_t low = values.ArrayLowBound();
  const int32_t high = values.ArrayHighBound();
  RawBytes out;
  PutLE(out, static_cast<uint32_t>(high - low + 1), 4);
  for (int32_t i = low; i <= high; ++i) {
    const Variant element = values.GetElement(i);
    const uint16_t code = element.VarType();
    switch (code) {
      case varSmallint:
        PutLE(out, code, 4);
        PutLE(out, static_cast<uint64_t>(element.AsInt64()), 2);
        break;
      case varInteger:
        PutLE(out, code, 4);
        PutLE(out, static_cast<uint64_t>(element.AsInt64()), 4);
        break;
      case varSingle:
        PutLE(out, code, 4);
        PutLE(out, std::bit_cast<uint32_t>(static_cast<float>(element.AsDouble())), 4);
        break;
      case varDouble:
        PutLE(out, code, 4);
        PutLE(out, std::bit_cast<uint64_t>(element.AsDouble()), 8);
        break;
      case varCurrency:
        PutLE(out, code, 4);
        PutLE(out, static_cast<uint64_t>(element.AsCurrency().Value), 8);
        break;
      case varDate:
        PutLE(out, code, 4);
        PutLE(out, std::bit_cast<uint64_t>(element.AsDate()), 8);
        break;
      case varBoolean:
        PutLE(out, code, 4);
        PutLE(out, element.AsBoolean() ? 1 : 0, 1);
        break;
      case varByte:
        PutLE(out, code, 4);
        PutLE(out, static_cast<uint64_t>(element.AsInt64()), 1);
        break;
      case varOleStr:
      case varString:
      case varUString: {
        PutLE(out, code, 4);
        const WideString text = element.AsWideString();
        if (rsHasWideChars(text)) {
          PutLE(out, static_cast<uint32_t>(text.size() * 2) | kWideTextFlag, 4);
          for (WideChar c : text) PutLE(out, c, 2);
        } else {
          const AnsiString ansi = WideToAnsi(text);
          PutLE(out, static_cast<uint32_t>(ansi.size()), 4);
          out += ansi;
        }
        break;
      }
      default:
        rsRaiseError(eaSetKeyValue, rsFormat(SrsCantWriteKey, {FullName(), SrsTypeArray}));
    }
  }
  PKeyItem->Value.Clear();
  PKeyItem->Value.SetBuffer(out);
}

// ---- Buffers and streams --------------------------------------------------------------------

int TrsKeyWrapper::GetAsBuffer(void* buffer, int count) const {
  const std::string_view bytes = ValueBytes(PKeyItem);
  const int size = static_cast<int>(std::min<size_t>(bytes.size(), std::numeric_limits<int>::max()));
  if (count <= 0) return size;
  const int n = std::min(count, size);
  if (n > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
  return n;
}

void TrsKeyWrapper::SetAsBuffer(const void* buffer, int count) {
  if (!PKeyItem) return;
  if (count <= 0 || buffer == nullptr) {
    PKeyItem->Value.SetBuffer({});
    return;
  }
  PKeyItem->Value.SetBuffer(std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(count)));
}

int TrsKeyWrapper::GetAsStream(TStream& stream) const {
  const std::string_view bytes = ValueBytes(PKeyItem);
  if (bytes.empty()) return 0;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return static_cast<int>(std::min<size_t>(bytes.size(), std::numeric_limits<int>::max()));
}

void TrsKeyWrapper::SetAsStream(TStream& stream) {
  if (!PKeyItem) return;
  PKeyItem->Value.Clear();
  const int64_t size = stream.Size();
  stream.SetPosition(0);
  RawBytes bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  PKeyItem->Value.SetBuffer(bytes);
}

// ---- Persistent objects and components ------------------------------------------------------

namespace {
TComponent* LookupRootOf(TPersistent* instance, TrsStorage* storage) {
  if (auto* component = dynamic_cast<TComponent*>(instance)) return component->Owner();
  return storage != nullptr ? storage->Owner() : nullptr;
}
}  // namespace

bool TrsKeyWrapper::GetPersistentProps(TPersistent* instance) {
  if (!PKeyItem) return false;
  TMemoryStream& stream = MemStream();
  WritePersistentProperties(stream, instance, LookupRootOf(instance, FStorage));
  PKeyItem->Value.SetBuffer(
      std::string_view(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
  return true;
}

bool TrsKeyWrapper::SetPersistentProps(TPersistent* instance) {
  const std::string_view bytes = ValueBytes(PKeyItem);
  TMemoryStream& stream = MemStream();
  if (bytes.empty()) return true;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  ReadPersistentProperties(stream, instance, LookupRootOf(instance, FStorage));
  return true;
}

void TrsKeyWrapper::GetComponentProps(TComponent* instance) {
  if (!PKeyItem) return;
  PKeyItem->Value.Clear();
  TMemoryStream& stream = MemStream();
  WriteComponent(stream, instance);
  PKeyItem->Value.SetBuffer(
      std::string_view(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
}

TComponent* TrsKeyWrapper::SetComponentProps(TComponent* instance) {
  const std::string_view bytes = ValueBytes(PKeyItem);
  TMemoryStream& stream = MemStream();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return ReadComponent(stream, instance);
}

// ---- TrsStorage: Read and Write -------------------------------------------------------------

int TrsStorage::ReadArray(WideStringView key, Variant& values) {
  return FindKey(key, false) < 0 ? 0 : FKeyWrapper.GetAsArray(values);
}

void TrsStorage::WriteArray(WideStringView key, const Variant& values) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsArray(values);
}

int TrsStorage::ReadBuffer(WideStringView key, void* buffer, int count) {
  return FindKey(key, false) < 0 ? 0 : FKeyWrapper.GetAsBuffer(buffer, count);
}

void TrsStorage::WriteBuffer(WideStringView key, const void* buffer, int count) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsBuffer(buffer, count);
}

int TrsStorage::ReadStream(WideStringView key, TStream& stream) {
  return FindKey(key, false) < 0 ? 0 : FKeyWrapper.GetAsStream(stream);
}

void TrsStorage::WriteStream(WideStringView key, TStream& stream) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsStream(stream);
}

bool TrsStorage::ReadPersistent(WideStringView key, TPersistent* instance) {
  return FindKey(key, false) >= 0 && FKeyWrapper.SetPersistentProps(instance);
}

void TrsStorage::WritePersistent(WideStringView key, TPersistent* instance) {
  if (FindKey(key, true) >= 0) FKeyWrapper.GetPersistentProps(instance);
}

TComponent* TrsStorage::ReadComponent(WideStringView key, TComponent* instance) {
  return FindKey(key, false) < 0 ? nullptr : FKeyWrapper.SetComponentProps(instance);
}

void TrsStorage::WriteComponent(WideStringView key, TComponent* instance) {
  if (FindKey(key, true) >= 0) FKeyWrapper.GetComponentProps(instance);
}

void TrsStorage::SectionValues(TStrings& strings) {
  strings.Clear();
  int b, e;
  if (!KeyRange(b, e)) return;
  for (int i = b; i < e; ++i) {
    FKeyWrapper.PKeyItem = &FKeyList[static_cast<size_t>(i)];
    strings.Add(FKeyList[static_cast<size_t>(i)].Name + u"=" + FKeyWrapper.AsString());
  }
}

// ---- String lists ---------------------------------------------------------------------------

// The section of the list at key path key, resolved exactly as FindKey resolves a key's section:
// its index, -1 for the top level, -2 when it can't be resolved. listName receives the list's name.
int TrsStorage::ResolveListSection(WideStringView key, bool canCreate, WideStringView& listName) {
  int sectionIdx;
  int32_t sectionId;
  return ResolveKeyOwner(key, canCreate, sectionIdx, sectionId, listName) ? sectionIdx : -2;
}

namespace {
// Whether name is an item key of the list listName; its number (0 when it has no digits or they
// don't fit) in number.
bool IsItemKey(WideStringView name, WideStringView listName, int64_t& number) {
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9') --digits;
  WideString stem(listName);
  stem += u".Item";
  if (rsCompareText(name.substr(0, digits), stem) != 0) return false;
  number = 0;
  for (size_t i = digits; i < name.size(); ++i) {
    number = number * 10 + (name[i] - u'0');
    if (number > std::numeric_limits<int32_t>::max()) {
      number = 0;
      break;
    }
  }
  return true;
}

WideString ItemName(WideStringView listName, int index) {
  WideString name(listName);
  name += u".Item";
  name += IntToStr(index);
  return name;
}
}  // namespace

void TrsStorage::WriteStrings(WideStringView key, const TStrings& strings) {
  const WideString path(key);
  WideStringView listName;
  const int sectionIdx = ResolveListSection(path, true, listName);
  if (sectionIdx == -2) return;
  const WideString name(listName);
  const WideString previous = FRootSection;
  SetRootSection(SectionFullNameOf(sectionIdx));
  struct Restore {
    TrsStorage* Self;
    const WideString& Text;
    ~Restore() { Self->SetRootSection(Text); }
  } restore{this, previous};

  const int count = strings.Count();
  for (int i = FKeyBeginIdx; FKeyBeginIdx >= 0 && i < FKeyEndIdx;) {
    const WideString& keyName = FKeyList[static_cast<size_t>(i)].Name;
    int64_t number = 0;
    const bool stale = rsStrLIComp(keyName, name, std::max(keyName.size(), name.size()) + 1) == 0 ||
                       (IsItemKey(keyName, name, number) && number >= count);
    if (stale)
      KeyDeleteAt(i);
    else
      ++i;
  }
  for (int i = 0; i < count; ++i) WriteString(ItemName(name, i), strings[i]);
}

bool TrsStorage::ReadStrings(WideStringView key, TStrings& strings) {
  strings.Clear();
  WideStringView listName;
  const int sectionIdx = ResolveListSection(key, false, listName);
  if (sectionIdx == -2) return false;
  const int32_t sectionId = sectionIdx < 0 ? 0 : FSectionList[static_cast<size_t>(sectionIdx)].Id;
  for (int i = 0;; ++i) {
    const int idx = FindKeyEntry(sectionId, ItemName(listName, i));
    if (idx < 0) break;
    FKeyWrapper.PKeyItem = &FKeyList[static_cast<size_t>(idx)];
    strings.Add(FKeyWrapper.AsString());
  }
  return strings.Count() > 0;
}
