// Compound values: the key wrapper's array, buffer, stream, persistent-object and component
// conversions, and the storage's string lists, their Read/Write operations and SectionValues.
// The section stream is in rsSectionStream.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/components/Filer.h"
#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

namespace {

// The bytes of a value: a kvBuffer's bytes or a kvString's UTF-16LE units; none otherwise.
std::string_view ValueBytes(const TrsKeyItem* item) {
  // The result is a view of the item's own data, not a copy, so it has to be used before the value
  // changes. A string counts two bytes per unit: u"ab" gives 4.
  if (item == nullptr) return {};
  const TrsKeyValue& v = item->Value;
  if (v.kvType == kvBuffer) return v.VBuffer();
  if (v.kvType == kvString) {
    const WideStringView text = v.VString();
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(WideChar)};
  }
  return {};
}

// Set in a text element's length field when the text is UTF-16LE; the other 31 bits are its size
// in bytes, not in characters.
constexpr uint32_t kWideTextFlag = 0x80000000u;
// Upper limit for the element count that GetAsArray accepts, 16,777,216, however long the buffer
// is.
constexpr uint32_t kMaxArrayElements = 1u << 24;

}  // namespace

// ---- Scratch stream -------------------------------------------------------------------------

TMemoryStream& TrsKeyWrapper::MemStream() {
  // One stream is created on first use and shared by the conversions below. Each call empties it,
  // so what an earlier call left there must be used up before the next one.
  if (!FMemStream) FMemStream = std::make_unique<TMemoryStream>();
  FMemStream->Clear();
  return *FMemStream;
}

// ---- Arrays ---------------------------------------------------------------------------------

int TrsKeyWrapper::GetAsArray(Variant& values) {
  // Decodes the layout that SetAsArray writes: a 4-byte count, then for each element a 4-byte type
  // code and its payload. A missing key, an empty value or a value that is neither buffer nor
  // string gives 0 and leaves values alone.
  const std::string_view bytes = ValueBytes(PKeyItem);
  if (bytes.empty()) return 0;
  auto malformed = [this]() { RaiseReadError(SrsTypeArray); };
  TByteCursor in(bytes);
  // Reads the next field into a value of type T; a field that runs past the end is malformed.
  auto next = [&]<class T>(T value) {
    // The argument only selects the type and is overwritten, so next(int16_t{}) consumes two bytes
    // and next(double{}) eight.
    if (!in.Get(value)) malformed();
    return value;
  };
  // The count is checked against the bytes left before an array of that size is created. In a
  // 20-byte value 16 bytes follow the count, so a count above 4 is refused.
  const auto count = next(int32_t{});
  // Every element takes at least its 4-byte code.
  if (count < 0 || static_cast<uint64_t>(count) > in.Left() / 4 ||
      static_cast<uint32_t>(count) > kMaxArrayElements)
    malformed();
  // The array is built apart and moved into values only after the last element, so an error on the
  // way leaves the caller's variant as it was. A count of 0 gives the bounds 0 and -1, an array
  // without elements.
  Variant result = Variant::CreateArray(0, count - 1, varVariant);
  for (int32_t i = 0; i < count; ++i) {
    const auto code = next(int32_t{});
    switch (code) {
      case varSmallint:
        result.PutElement(i, next(int16_t{}));
        break;
      case varInteger:
        result.PutElement(i, next(int32_t{}));
        break;
      case varSingle:
        result.PutElement(i, static_cast<double>(next(float{})));
        break;
      case varDouble:
        result.PutElement(i, next(double{}));
        break;
      case varCurrency:
        result.PutElement(i, Currency::FromRaw(next(int64_t{})));
        break;
      case varDate:
        result.PutElement(i, Variant::FromDate(next(double{})));
        break;
      case varBoolean:
        result.PutElement(i, next(uint8_t{}) != 0);
        break;
      case varByte:
        result.PutElement(i, next(uint8_t{}));
        break;
      case varOleStr:
      case varString:
      case varUString: {
        const auto length = next(uint32_t{});
        std::string_view text;
        if (length & kWideTextFlag) {
          // For example, a length of 0x80000004 means 4 bytes of UTF-16LE, read as 2 units. An odd
          // size can't be whole units and is malformed.
          const uint32_t size = length & ~kWideTextFlag;
          WideString wide;
          if (size % 2 != 0 || !in.GetUtf16(wide, size / 2)) malformed();
          result.PutElement(i, Variant(wide));
        } else {
          if (!in.Take(text, length)) malformed();
          result.PutElement(i, Variant::FromAnsi(AnsiString(text)));
        }
        break;
      }
      // Only the code has been consumed here, so the next element is read right after it. A kind
      // added to SetAsArray needs its own case above, or its payload would be taken for the next
      // element's code.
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
  // Only the number of elements is stored, not the bounds: an array from 1 to 3 is written with
  // count 3 and comes back from GetAsArray as 0 to 2.
  PutLE(out, static_cast<uint32_t>(high - low + 1));
  for (int32_t i = low; i <= high; ++i) {
    const Variant element = values.GetElement(i);
    const uint16_t code = element.VarType();
    switch (code) {
      case varSmallint:
        // The 16-bit type code is widened to the four bytes GetAsArray reads. A smallint element
        // thus takes 4 + 2 bytes, and an array of two takes 4 + 2 * 6 = 16 in all.
        PutLE<uint32_t>(out, code);
        PutLE(out, static_cast<int16_t>(element.AsInt64()));
        break;
      case varInteger:
        PutLE<uint32_t>(out, code);
        PutLE(out, static_cast<int32_t>(element.AsInt64()));
        break;
      case varSingle:
        PutLE<uint32_t>(out, code);
        PutLE(out, static_cast<float>(element.AsDouble()));
        break;
      case varDouble:
        PutLE<uint32_t>(out, code);
        PutLE(out, element.AsDouble());
        break;
      case varCurrency:
        PutLE<uint32_t>(out, code);
        // The raw integer is stored and restored through FromRaw, so the amount never passes
        // through a floating-point type.
        PutLE(out, element.AsCurrency().Value);
        break;
      case varDate:
        PutLE<uint32_t>(out, code);
        PutLE(out, element.AsDate());
        break;
      case varBoolean:
        PutLE<uint32_t>(out, code);
        PutLE<uint8_t>(out, element.AsBoolean() ? 1 : 0);
        break;
      case varByte:
        PutLE<uint32_t>(out, code);
        PutLE(out, static_cast<uint8_t>(element.AsInt64()));
        break;
      case varOleStr:
      case varString:
      case varUString: {
        PutLE<uint32_t>(out, code);
        const WideString text = element.AsWideString();
        // The form is chosen for each element by itself. As ANSI, "ab" is written as length 2 and
        // two bytes; as wide text it would be length 0x80000004 and four bytes.
        if (rsHasWideChars(text)) {
          PutLE(out, static_cast<uint32_t>(text.size() * 2) | kWideTextFlag);
          PutUtf16LE(out, text);
        } else {
          const AnsiString ansi = WideToAnsi(text);
          PutLE(out, static_cast<uint32_t>(ansi.size()));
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
  // A count of 0 or less asks for the size and doesn't touch buffer, so a caller can ask first,
  // allocate, and call again. Otherwise the smaller of the two sizes is copied: with 10 bytes
  // stored and a count of 4, the result is 4.
  if (count <= 0) return size;
  const int n = std::min(count, size);
  if (n > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
  return n;
}

void TrsKeyWrapper::SetAsBuffer(const void* buffer, int count) {
  if (!PKeyItem) return;
  // No data means an empty buffer value: the key stays, but its former value is replaced.
  if (count <= 0 || buffer == nullptr) {
    PKeyItem->Value.SetBuffer({});
    return;
  }
  PKeyItem->Value.SetBuffer(std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(count)));
}

int TrsKeyWrapper::GetAsStream(TStream& stream) const {
  const std::string_view bytes = ValueBytes(PKeyItem);
  if (bytes.empty()) return 0;
  // Written at the stream's current position, without rewinding it before or after. The whole
  // value goes out even where the returned int has to be capped.
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return static_cast<int>(std::min<size_t>(bytes.size(), std::numeric_limits<int>::max()));
}

void TrsKeyWrapper::SetAsStream(TStream& stream) {
  if (!PKeyItem) return;
  PKeyItem->Value.Clear();
  const int64_t size = stream.Size();
  // The stream is stored from its start, wherever the caller had left its position.
  stream.SetPosition(0);
  // A negative size is treated as 0, since the cast to size_t would otherwise ask for a huge
  // buffer.
  RawBytes bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  PKeyItem->Value.SetBuffer(bytes);
}

// ---- Persistent objects and components ------------------------------------------------------

namespace {
// Chooses the root passed along when properties are written or read: a component's own owner, or
// the storage's owner for any other persistent object. It can be null. Both directions use this
// function, so they resolve against the same root when the owners are unchanged.
TComponent* LookupRootOf(TPersistent* instance, TrsStorage* storage) {
  if (auto* component = dynamic_cast<TComponent*>(instance)) return component->Owner();
  return storage != nullptr ? storage->Owner() : nullptr;
}
}  // namespace

// Get and Set are seen from the object's side: this one takes the properties out of instance and
// stores them in the key, so WritePersistent calls it. SetPersistentProps goes the other way and
// serves ReadPersistent.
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
  // Nothing stored counts as success, and instance keeps the properties it has.
  if (bytes.empty()) return true;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing left the position at the end, so without this the reader would find nothing.
  stream.SetPosition(0);
  ReadPersistentProperties(stream, instance, LookupRootOf(instance, FStorage));
  return true;
}

void TrsKeyWrapper::GetComponentProps(TComponent* instance) {
  if (!PKeyItem) return;
  PKeyItem->Value.Clear();
  TMemoryStream& stream = MemStream();
  WriteComponent(stream, instance);
  // SetBuffer is given a view of the scratch stream's memory, so this has to be done before
  // MemStream() is called again.
  PKeyItem->Value.SetBuffer(
      std::string_view(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
}

// The counterpart of GetComponentProps: the value's bytes go through the scratch stream, which is
// rewound for the reader. The caller gets the component that ReadComponent returns.
TComponent* TrsKeyWrapper::SetComponentProps(TComponent* instance) {
  const std::string_view bytes = ValueBytes(PKeyItem);
  TMemoryStream& stream = MemStream();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return ReadComponent(stream, instance);
}

// ---- TrsStorage: Read and Write -------------------------------------------------------------

int TrsStorage::ReadArray(WideStringView key, Variant& values) {
  // FindKey comes first in all these operations because it also points FKeyWrapper at the key it
  // finds. Reads pass false, so that a missing key is not created and gives the empty result: 0,
  // false or null.
  return FindKey(key, false) < 0 ? 0 : FKeyWrapper.GetAsArray(values);
}

void TrsStorage::WriteArray(WideStringView key, const Variant& values) {
  // Writes pass true, so a missing key is created. If that gives no key either, the index is
  // negative and nothing is written.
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
  // The list is already cleared, so without a key range the caller gets it empty.
  if (!KeyRange(b, e)) return;
  for (int i = b; i < e; ++i) {
    // AsString converts whichever key the wrapper points at, so the wrapper is moved along with i.
    // It stays on the last key after the loop.
    FKeyWrapper.PKeyItem = &FKeyList[i];
    strings.Add(FKeyList[i].Name + u"=" + FKeyWrapper.AsString());
  }
}

// ---- String lists ---------------------------------------------------------------------------

// The section of the list at key path key, resolved exactly as FindKey resolves a key's section:
// its index, -1 for the top level, -2 when it can't be resolved. listName receives the list's name.
int TrsStorage::ResolveListSection(WideStringView key, bool canCreate, WideStringView& listName) {
  int sectionIdx;
  int32_t sectionId;
  // -1 is a valid result, the top level, so failure needs a value of its own; callers must test
  // for -2 and not for any negative index.
  return ResolveKeyOwner(key, canCreate, sectionIdx, sectionId, listName) ? sectionIdx : -2;
}

namespace {
// Whether name is an item key of the list listName; its number (0 when it has no digits or they
// don't fit) in number.
bool IsItemKey(WideStringView name, WideStringView listName, int64_t& number) {
  // Trailing digits are split off and the rest must equal the list's name plus ".Item". For the
  // list "Lines", "Lines.Item12" splits after 10 characters and gives 12, while "Lines.Item"
  // matches too and gives 0.
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9') --digits;
  WideString stem(listName);
  stem += u".Item";
  if (rsCompareText(name.substr(0, digits), stem) != 0) return false;
  number = 0;
  for (size_t i = digits; i < name.size(); ++i) {
    number = number * 10 + (name[i] - u'0');
    // Checked after every digit, so the 64-bit number can't overflow however many digits follow.
    // 2147483648 is the first value that no longer fits and becomes 0.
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

// Stores the list as one key per line, name.Item0, name.Item1 and so on, after deleting the keys
// an earlier, longer list left behind. No count is stored, so ReadStrings depends on that cleanup
// to find the end.
void TrsStorage::WriteStrings(WideStringView key, const TStrings& strings) {
  // The path and the list's name are copied because both arrive as views, and the root section and
  // keys they might refer to change below.
  const WideString path(key);
  WideStringView listName;
  const int sectionIdx = ResolveListSection(path, true, listName);
  if (sectionIdx == -2) return;
  const WideString name(listName);
  const WideString previous = FRootSection;
  // With the list's section as root, the key range below covers that section and WriteString can
  // be given plain item names.
  SetRootSection(SectionFullNameOf(sectionIdx));
  struct Restore {
    TrsStorage* Self;
    const WideString& Text;
    // Puts the former root section back on every way out, an exception included. It refers to
    // previous, which is declared earlier and therefore outlives it.
    ~Restore() { Self->SetRootSection(Text); }
  } restore{this, previous};

  const int count = strings.Count();
  // Deleting a key moves the following ones down and changes the range, so i stays where it is
  // after a deletion and both limits are read again at each turn.
  for (int i = FKeyBeginIdx; FKeyBeginIdx >= 0 && i < FKeyEndIdx;) {
    const WideString& keyName = FKeyList[i].Name;
    int64_t number = 0;
    // Stale are a key with the list's own name and items numbered count or higher. With two
    // strings, Lines.Item0 and Lines.Item1 stay to be overwritten, while Lines and Lines.Item2 go.
    // The limit of one more than the longer name makes the comparison cover both names entirely,
    // so Lines2 doesn't match Lines.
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
  // Keys at the top level belong to section id 0, which has no entry in FSectionList.
  const int32_t sectionId = sectionIdx < 0 ? 0 : FSectionList[sectionIdx].Id;
  for (int i = 0;; ++i) {
    // Reading ends at the first number without a key: with items 0, 1 and 3 present, two strings
    // are returned.
    const int idx = FindKeyEntry(sectionId, ItemName(listName, i));
    if (idx < 0) break;
    FKeyWrapper.PKeyItem = &FKeyList[idx];
    strings.Add(FKeyWrapper.AsString());
  }
  // A list stored with no strings leaves no item keys, so it gives false just as a list that was
  // never written.
  return strings.Count() > 0;
}

}  // namespace vlmx
