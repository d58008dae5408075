// TrsEncryptor: the link to its storage, its part in the storage's destruction, and the
// algorithms that encrypt and decrypt the whole tree, listed sections and listed keys through the
// descendant's buffer operations.
#include "storage/core/rsEncryptor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/Coding.h"
#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

namespace {

// ---- Buffers --------------------------------------------------------------------------------

uint8_t* DataOf(RawBytes& b) { return reinterpret_cast<uint8_t*>(b.data()); }
uint8_t* DataOf(TMemoryStream& s) { return s.Memory(); }
size_t SizeOf(RawBytes& b) { return b.size(); }
size_t SizeOf(TMemoryStream& s) { return static_cast<size_t>(s.Size()); }
void Resize(RawBytes& b, size_t n) { b.resize(n, '\0'); }
void Resize(TMemoryStream& s, size_t n) { s.SetSize(static_cast<int64_t>(n)); }

// Runs one buffer operation on the whole buffer: enlarged with zero bytes to the size the
// operation asks for, then cut to its result. False when the operation did nothing (a result of
// 0 or less) or claims more bytes than the buffer holds.
template <class Buffer>
bool Transform(TrsEncryptor& e, Buffer& buffer, bool encrypt) {
  const size_t n = SizeOf(buffer);
  if (n == 0 || n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  const int32_t count = static_cast<int32_t>(n);
  const int32_t room = encrypt ? e.GetEncryptBufferSize(count) : e.GetDecryptBufferSize(count);
  if (room > count) Resize(buffer, static_cast<size_t>(room));
  const int32_t result =
      encrypt ? e.EncryptBuffer(DataOf(buffer), count) : e.DecryptBuffer(DataOf(buffer), count);
  if (result <= 0 || static_cast<size_t>(result) > SizeOf(buffer)) return false;
  Resize(buffer, static_cast<size_t>(result));
  return true;
}

// ---- Plain records --------------------------------------------------------------------------

// The UTF-16LE units of bytes; an odd last byte is dropped.
WideString Utf16Of(std::string_view bytes) {
  return Utf16LEToWide(bytes.substr(0, bytes.size() & ~size_t{1}));
}

// The type code of a plain record (at least 2 bytes).
uint16_t RecordType(std::string_view record) { return LoadLE<uint16_t>(record.data()); }

// The type code, then the UTF-16LE text, the bytes, or the 8-byte value slot.
RawBytes PlainRecord(const TrsKeyValue& v) {
  RawBytes record;
  PutLE<uint16_t>(record, v.kvType);
  if (v.kvType == kvString)
    PutUtf16LE(record, v.VString());
  else if (v.kvType == kvBuffer)
    record += v.VBuffer();
  else
    PutLE<uint64_t>(record, v.Bits());
  return record;
}

// Base64 text is ASCII: a character beyond it can't belong to one (empty result).
AnsiString AsciiOf(WideStringView text) {
  AnsiString ascii(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] > 0x7F) return AnsiString();
    ascii[i] = static_cast<char>(text[i]);
  }
  return ascii;
}

WideString WidenAscii(std::string_view ascii) { return WideString(ascii.begin(), ascii.end()); }

// Decodes encrypted text into its plain record; empty when it is no encrypted text or holds no
// type code up to kvPointer.
RawBytes DecryptText(TrsEncryptor& e, std::string_view text) {
  RawBytes record = rsBase64Decode(text);
  if (record.empty() || !Transform(e, record, false) || record.size() < 2) return RawBytes();
  if (RecordType(record) > kvPointer) return RawBytes();
  return record;
}

bool EndsWithSeparator(WideStringView path) { return !path.empty() && rsIsPathDelimiter(path.back()); }

// A listed section path as DoEncryptSection and DoDecryptSection address it: from the top, one
// trailing separator removed.
WideString SectionPathOf(WideStringView line) {
  const bool fromTop = !line.empty() && rsIsPathDelimiter(line.front());
  WideString path;
  path.reserve(line.size() + 1);
  if (!fromTop) path.push_back(u'\\');
  path.append(line);
  if (EndsWithSeparator(path)) path.pop_back();
  return path;
}

}  // namespace

// ---- Creation and destruction ---------------------------------------------------------------

TrsEncryptor::TrsEncryptor(TComponent* owner)
    : TComponent(owner), FEncryptKeys(std::make_unique<TStringList>()) {
  if (!InState(csDesigning)) return;
  TrsStorage* storage = rsFindComponent<TrsStorage>(Owner());
  if (storage != nullptr && storage->Encryptor() == nullptr) storage->SetEncryptor(this);
}

void TrsEncryptor::BeforeDestruction() {
  TComponent::BeforeDestruction();
  ReleaseStorage();
}

// Without Free() the link is only dropped here: a storage closing now would save through an
// encryptor whose descendant's parts are already gone (descendants release in their own
// destructor while they are whole).
TrsEncryptor::~TrsEncryptor() {
  if (FStorage != nullptr && FStorage->Encryptor() == this) FStorage->SetEncryptor(nullptr);
  FStorage = nullptr;
}

void TrsEncryptor::Publish(TPublished<TrsEncryptor>& p) {
  p.Property(u"Active", &TrsEncryptor::Active, &TrsEncryptor::SetActive).Default(true);
  p.Property(u"EncryptAll", &TrsEncryptor::EncryptAll, &TrsEncryptor::SetEncryptAll).Default(false);
  p.Property(u"EncryptKeys", &TrsEncryptor::EncryptKeys, &TrsEncryptor::SetEncryptKeys);
}

void TrsEncryptor::SetEncryptKeys(TStrings* value) {
  if (value == nullptr)
    FEncryptKeys->Clear();
  else if (value != FEncryptKeys.get())
    FEncryptKeys->Assign(*value);
}

void TrsEncryptor::SetStorage(TrsStorage* storage) {
  FStorage = storage;
  if (storage != nullptr) storage->FreeNotification(this);
}

void TrsEncryptor::ReleaseStorage() {
  if (FStorage == nullptr || InState(csDesigning)) return;
  TrsStorage* storage = FStorage;
  if (storage->Encryptor() == this) {
    if (storage->InState(csDestroying)) storage->CloseForRemoval();
    storage->SetEncryptor(nullptr);
  }
  FStorage = nullptr;
}

void TrsEncryptor::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove || component == nullptr || component != FStorage) return;
  if (InState(csDestroying)) {
    ReleaseStorage();
  } else {
    FStorage = nullptr;
  }
}

// ---- Buffer operations of the base ----------------------------------------------------------

int32_t TrsEncryptor::DecryptBuffer(void*, int32_t) { return -1; }
int32_t TrsEncryptor::EncryptBuffer(void*, int32_t) { return -1; }
int32_t TrsEncryptor::GetDecryptBufferSize(int32_t) { return -1; }
int32_t TrsEncryptor::GetEncryptBufferSize(int32_t) { return -1; }

// ---- Dispatch -------------------------------------------------------------------------------

// A trailing separator makes the line a section first: after DoEncryptSection the section holds
// the empty-named key that the same line, read as a key path, designates.
TrsEncryptor::TrsItemKind TrsEncryptor::ClassifyItem(WideStringView line) {
  const WideString section = SectionPathOf(line);
  if (EndsWithSeparator(line) && FStorage->SectionExist(section)) return TrsItemKind::ikSection;
  if (FStorage->KeyExist(line)) return TrsItemKind::ikKey;
  if (FStorage->SectionExist(section)) return TrsItemKind::ikSection;
  return TrsItemKind::ikNone;
}

// An item that can't be encrypted (a name too long for the section stream, a refusing buffer
// operation) fails the save; the items encrypted before it are decrypted again first, so the
// tree in memory stays plain.
void TrsEncryptor::DoEncrypt() {
  if (FStorage == nullptr) return;
  if (FEncryptAll) {
    DoEncryptAll();
    return;
  }
  std::vector<WideString> lines;
  for (int i = 0; i < FEncryptKeys->Count(); ++i) lines.push_back(FEncryptKeys->Get(i));
  std::vector<std::pair<TrsItemKind, const WideString*>> done;
  try {
    for (const WideString& line : lines) {
      if (FStorage == nullptr) return;
      const TrsItemKind kind = ClassifyItem(line);
      if (kind == TrsItemKind::ikKey) DoEncryptKey(line);
      if (kind == TrsItemKind::ikSection) DoEncryptSection(line);
      if (kind != TrsItemKind::ikNone) done.emplace_back(kind, &line);
    }
  } catch (...) {
    for (auto item = done.rbegin(); item != done.rend() && FStorage != nullptr; ++item) {
      try {
        if (item->first == TrsItemKind::ikKey)
          DoDecryptKey(*item->second);
        else
          DoDecryptSection(*item->second);
      } catch (const std::exception&) {
        // The first failure is the one reported.
      }
    }
    throw;
  }
}

void TrsEncryptor::DoDecrypt() {
  if (FStorage == nullptr) return;
  if (FEncryptAll) {
    DoDecryptAll();
    return;
  }
  std::vector<WideString> lines;
  for (int i = 0; i < FEncryptKeys->Count(); ++i) lines.push_back(FEncryptKeys->Get(i));
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (FStorage == nullptr) return;
    switch (ClassifyItem(*line)) {
      case TrsItemKind::ikKey:
        DoDecryptKey(*line);
        break;
      case TrsItemKind::ikSection:
        DoDecryptSection(*line);
        break;
      case TrsItemKind::ikNone:
        break;
    }
  }
}

// ---- The whole tree and sections ------------------------------------------------------------

TrsEncryptor::TrsRecordPrint TrsEncryptor::PrintOf(std::string_view bytes) noexcept {
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
  uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    h = (h ^ word) * kMul;
    h ^= h >> 29;
  }
  for (; at < bytes.size(); ++at) h = (h ^ static_cast<unsigned char>(bytes[at])) * kMul;
  return TrsRecordPrint{h ^ (h >> 32), bytes.size(), !bytes.empty()};
}

TrsEncryptor::TrsUndecrypted TrsEncryptor::FindUndecrypted() const {
  if (FStorage == nullptr || !FUndecrypted.Held) return TrsUndecrypted::udNone;
  const int idx = FStorage->FindKeyEntry(0, u"");
  if (idx < 0) return TrsUndecrypted::udNone;
  const TrsKeyValue& value = FStorage->FKeyList[idx].Value;
  if (value.kvType != kvBuffer || PrintOf(value.VBuffer()) != FUndecrypted) return TrsUndecrypted::udNone;
  const bool alone = FStorage->TotalKeyCount() == 1 && FStorage->TotalSectionCount() == 0;
  return alone ? TrsUndecrypted::udAlone : TrsUndecrypted::udBeside;
}

bool TrsEncryptor::HoldsUndecryptedTree() const { return FindUndecrypted() == TrsUndecrypted::udAlone; }

void TrsEncryptor::DoEncryptAll() {
  if (FStorage == nullptr) return;
  switch (FindUndecrypted()) {
    case TrsUndecrypted::udAlone:
      return;  // written back as it was loaded
    case TrsUndecrypted::udBeside:
      rsRaiseError(eaLibrary, u"Can't encrypt section \"\\\": it holds data that could not be decrypted.");
    case TrsUndecrypted::udNone:
      FUndecrypted = {};
      break;
  }
  FStorage->SetRootSection(u"");
  TMemoryStream stream;
  FStorage->SectionSaveToStream(u"", stream);
  if (!Transform(*this, stream, true)) rsRaiseError(eaLibrary, u"Can't encrypt section \"\\\".");
  FStorage->ClearAll();
  FStorage->WriteStream(u"\\", stream);
}

void TrsEncryptor::DoDecryptAll() {
  if (FStorage == nullptr) return;
  // The save that follows a failed decryption wrote the record back as it was; it stays so.
  if (FStorage->CurrentStates().Contains(ssSaving) && FindUndecrypted() != TrsUndecrypted::udNone) return;
  // The record's print is taken first, as it needs no memory: whatever fails on the way (a wrong
  // key, damaged data, no memory) leaves the record in the tree known as one not decrypted.
  const int idx = FStorage->FindKeyEntry(0, u"");
  const TrsKeyValue* const loaded = idx < 0 ? nullptr : &FStorage->FKeyList[idx].Value;
  const TrsRecordPrint print =
      loaded != nullptr && loaded->kvType == kvBuffer ? PrintOf(loaded->VBuffer()) : TrsRecordPrint{};
  try {
    TMemoryStream stream;
    FStorage->ReadStream(u"\\", stream);
    if (stream.Size() == 0) return;
    LoadDecrypted(stream, u"", u"\\");
  } catch (...) {
    FUndecrypted = print;
    throw;
  }
  FUndecrypted = {};
}

void TrsEncryptor::DoEncryptSection(WideStringView section) {
  if (FStorage == nullptr) return;
  const WideString path = SectionPathOf(section);
  if (!FStorage->SectionExist(path)) return;
  TMemoryStream stream;
  FStorage->SectionSaveToStream(path, stream);
  if (!Transform(*this, stream, true))
    rsRaiseError(eaLibrary, rsFormat(u"Can't encrypt section \"%s\".", {path}));
  FStorage->SectionClear(path);
  FStorage->WriteStream(path + u"\\", stream);
}

void TrsEncryptor::DoDecryptSection(WideStringView section) {
  if (FStorage == nullptr) return;
  const WideString path = SectionPathOf(section);
  if (!FStorage->SectionExist(path)) return;
  TMemoryStream stream;
  FStorage->ReadStream(path + u"\\", stream);
  if (stream.Size() == 0) return;
  LoadDecrypted(stream, path, path);
}

// Nothing in the tree changes before the bytes are known to be a cipher buffer holding exactly
// one section stream record (as every encryption writes it): a trial load into a scratch storage
// reads them first. Bytes left over after the record mean a wrong key or damaged data, which
// would otherwise often pass as an empty record.
void TrsEncryptor::LoadDecrypted(TMemoryStream& stream, WideStringView section, WideStringView displayName) {
  if (!Transform(*this, stream, false))
    throw TrsDecryptError(
        rsErrorMessage(eaLibrary, rsFormat(u"Can't decrypt section \"%s\".", {displayName})));
  bool whole = false;
  {
    TrsStorage trial(nullptr);
    stream.SetPosition(0);
    try {
      trial.SectionLoadFromStream(u"", stream);
      whole = stream.Position() == stream.Size();
    } catch (const TrsException&) {
      whole = false;
    }
  }
  if (!whole)
    throw TrsDecryptError(
        rsErrorMessage(eaLibrary, rsFormat(u"Can't load section \"%s\" from stream.", {section})));
  if (section.empty()) FStorage->SetRootSection(u"");
  // The key holding the cipher buffer as loaded, options and all, to put back should the load
  // into the tree find no memory half-way.
  const WideString cipherPath = WideString(section) + u"\\";
  TrsKeyValue cipher;
  if (FStorage->FindKey(cipherPath, false) >= 0) cipher = FStorage->KeyWrapper().PKeyItem->Value;
  stream.SetPosition(0);
  try {
    FStorage->SectionLoadFromStream(section, stream);
  } catch (...) {
    try {
      FStorage->SectionClear(section.empty() ? WideStringView(u"\\") : section);
      if (FStorage->FindKey(cipherPath, true) >= 0)
        FStorage->KeyWrapper().PKeyItem->Value = std::move(cipher);
    } catch (...) {
      // Still no memory: what is left stays; the first failure is the one reported.
    }
    throw;
  }
}

// ---- Keys -----------------------------------------------------------------------------------

AnsiString TrsEncryptor::GetEncryptedKey(WideStringView key) {
  FTempKeyType = 0;
  if (FStorage == nullptr || FStorage->FindKey(key, false) < 0) return AnsiString();
  const TrsKeyValue& value = FStorage->KeyWrapper().PKeyItem->Value;
  if (value.kvType > kvPointer) return AnsiString();  // unreadable: could never come back
  RawBytes record = PlainRecord(value);
  FTempKeyType = value.kvType;
  if (!Transform(*this, record, true)) return AnsiString();
  return rsBase64Encode(record);
}

void TrsEncryptor::DoEncryptKey(WideStringView key) {
  if (FStorage == nullptr) return;
  const AnsiString text = GetEncryptedKey(key);
  if (FStorage->FindKey(key, false) < 0) return;
  TrsKeyValue& value = FStorage->KeyWrapper().PKeyItem->Value;
  if (text.empty()) {
    if (value.kvType > kvPointer) return;
    rsRaiseError(eaLibrary, rsFormat(u"Can't encrypt key \"%s\".", {FStorage->KeyWrapper().FullName()}));
  }
  if (value.kvType == kvBuffer)
    value.SetBuffer(text);
  else
    value.SetString(WidenAscii(text));
}

RawBytes TrsEncryptor::GetDecryptedKey(WideStringView key) {
  FTempKeyType = 0;
  if (FStorage == nullptr || FStorage->FindKey(key, false) < 0) return RawBytes();
  const TrsKeyValue& value = FStorage->KeyWrapper().PKeyItem->Value;
  RawBytes record;
  if (value.kvType == kvString)
    record = DecryptText(*this, AsciiOf(value.VString()));
  else if (value.kvType == kvBuffer)
    record = DecryptText(*this, value.VBuffer());
  if (record.empty()) return RawBytes();
  FTempKeyType = RecordType(record);
  return record.substr(2);
}

void TrsEncryptor::DoDecryptKey(WideStringView key) {
  if (FStorage == nullptr) return;
  const RawBytes payload = GetDecryptedKey(key);
  const uint16_t type = FTempKeyType;
  if (payload.empty() && type == 0) return;
  // A fixed-size type needs its whole 8-byte slot; a shorter payload can't come from an
  // encryption and leaves the key alone.
  if (type != kvString && type != kvBuffer && payload.size() < 8) return;
  if (FStorage->FindKey(key, false) < 0) return;
  TrsKeyValue& value = FStorage->KeyWrapper().PKeyItem->Value;
  if (type == kvString)
    value.SetString(Utf16Of(payload));
  else if (type == kvBuffer)
    value.SetBuffer(payload);
  else
    value.SetPlain(type, LoadLE<uint64_t>(payload.data()));
}

// ---- Value texts ----------------------------------------------------------------------------

WideString TrsEncryptor::GetEncryptedValue(WideStringView text) {
  if (text.empty()) return WideString();
  RawBytes record;
  PutLE<uint16_t>(record, kvString);
  PutUtf16LE(record, text);
  if (!Transform(*this, record, true)) return WideString();
  return WidenAscii(rsBase64Encode(record));
}

WideString TrsEncryptor::GetDecryptedValue(WideStringView text) {
  if (text.empty()) return WideString();
  const RawBytes record = DecryptText(*this, AsciiOf(text));
  if (record.empty()) return WideString();
  return Utf16Of(std::string_view(record).substr(2));
}

bool TrsEncryptor::IsSameEncryptedKey(WideStringView key, WideStringView text) {
  if (FStorage == nullptr || FStorage->FindKey(key, false) < 0) return false;
  if (FStorage->KeyWrapper().KeyType() > kvPointer) return false;
  const WideString current = FStorage->KeyWrapper().AsString();
  return GetEncryptedValue(text) == current;
}

}  // namespace vlmx
