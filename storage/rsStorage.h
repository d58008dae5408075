// rsStorage: the storage component, an in-memory tree of named sections holding named keys, each
// key carrying one typed value and a word of option bits.
//
//   TrsStorage storage(owner);
//   storage.WriteString(u"\\pdf\\Title", u"Report");        // creates the section and the key
//   storage.SetRootSection(u"pdf");                        // the current section
//   WideString t = storage.ReadString(u"Title", u"");      // relative to the current section
//   storage.KeyWrapper().AsInteger();                      // raises: "Report" is no integer
//
// Paths: '\' and '/' separate names; a leading separator starts at the top level, otherwise at the
// current section (RootSection). Leading separators are skipped, a trailing one is ignored, an
// empty inner component designates nothing. A key path is a section path, a separator and a key
// name (which may be empty). Names compare with rsCompareText (case ignored, user's locale); the
// spelling used at creation is kept. Full names built by the storage use '\'.
//
// Representation: two sorted contiguous tables. Sections sorted by (ParentId, Name), so the
// children of a section are one run and every section lies after its parent; keys sorted by
// (SectionId, Name), so the keys of a section are one run. The current section, its child run and
// its key run are kept in step by every insertion and deletion.
//
// Ownership: the storage owns its tables, its key wrapper and its section wrapper. Pointers to
// table records (KeyItemAt, SectionItemAt, KeyWrapper().PKeyItem) designate a position and are
// valid only until the next insertion into or deletion from that table.
//
// Failures: lookups report absence as -1 or false and never raise; operations that create do
// nothing on a path that can't be created; typed reads raise TrsException on an unreadable type
// ("TrsStorage get key value error: Can't read value of key "\a\k" as integer type.") and the
// platform's EConvertError on a text that is not a number or date. A failed read changes nothing.
//
// Thread: none of this is synchronised; one storage is used by one thread at a time (callers that
// share it bracket their use with the storage's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "platform/components/Component.h"
#include "platform/core/Streams.h"
#include "platform/core/StringList.h"
#include "platform/core/Types.h"
#include "platform/core/Variant.h"
#include "storage/rsClientList.h"
#include "storage/rsConst.h"
#include "storage/rsUtils.h"

class TrsStorage;
class TrsStorageData;
class TrsEncryptor;

// Storage options. soSaveOnClose: Close saves. soSaveEmptySection: the back ends write sections
// that have neither keys nor child sections (without it they skip them).
enum TrsStorageOption { soSaveOnClose, soSaveEmptySection };
VLMX_ENUM(TrsStorageOption, soSaveOnClose, soSaveEmptySection)
using TrsStorageOptions = TSet<TrsStorageOption>;

// Storage states: each is in force while ClearAll, Load, a Merge that is not part of a Load,
// Save and SaveChanges respectively run.
enum TrsStorageState { ssClearing, ssLoading, ssMerging, ssSaving, ssSavingChanges };
VLMX_ENUM(TrsStorageState, ssClearing, ssLoading, ssMerging, ssSaving, ssSavingChanges)
using TrsStorageStates = TSet<TrsStorageState>;

// ---------------------------------------------------------------------------------------------
// Records

struct TrsSectionItem {
  WideString Name;       // own name (one path component)
  int32_t Id = 0;        // unique, 1 and up
  int32_t ParentId = 0;  // Id of the parent, 0 at the top level
};
using PrsSectionItem = TrsSectionItem*;

// A typed value slot: the option bits, the type code and a payload that is owned text, owned
// bytes or an 8-byte plain value (the slot).
//
// The payload's kind is tracked apart from kvType, so whatever is written to kvType the payload is
// released exactly once; a typed view of a kind the slot doesn't hold reads 0 or empty. Empty text
// and empty bytes are held as a zero slot (no allocation). Copies are deep. Reading allocates
// nothing.
class TrsKeyValue {
 public:
  enum TrsPayloadKind : uint8_t { pkPlain, pkText, pkBytes };

  uint16_t Options = 0;       // option bits (ko...)
  uint16_t kvType = kvEmpty;  // type code (kv...); raw: assigning it keeps the payload as it is

  TrsKeyValue() noexcept {}
  TrsKeyValue(const TrsKeyValue& other);
  // Moves are inline: the key table moves its entries whenever it grows or shifts.
  TrsKeyValue(TrsKeyValue&& other) noexcept
      : Options(other.Options), kvType(other.kvType), FKind(other.FKind) {
    FBits = other.FBits;  // the block pointer too
    other.FKind = pkPlain;
    other.FBits = 0;
  }
  TrsKeyValue& operator=(const TrsKeyValue& other);
  TrsKeyValue& operator=(TrsKeyValue&& other) noexcept {
    if (this == &other) return *this;
    Release();
    Options = other.Options;
    kvType = other.kvType;
    FKind = other.FKind;
    FBits = other.FBits;
    other.FKind = pkPlain;
    other.FBits = 0;
    return *this;
  }
  ~TrsKeyValue() { Release(); }

  TrsPayloadKind PayloadKind() const { return FKind; }

  // Views of the payload.
  uint64_t Bits() const { return FKind == pkPlain ? FBits : 0; }  // the slot as held in memory
  int32_t VInteger() const { return static_cast<int32_t>(static_cast<uint32_t>(Bits())); }
  int32_t VBoolean() const { return VInteger(); }
  double VDouble() const;
  TDateTime VDateTime() const { return VDouble(); }
  int64_t VCurrency() const { return static_cast<int64_t>(Bits()); }
  int64_t VInt64() const { return static_cast<int64_t>(Bits()); }
  uint64_t VPointer() const { return Bits(); }
  int32_t X() const { return VInteger(); }
  int32_t Y() const { return static_cast<int32_t>(static_cast<uint32_t>(Bits() >> 32)); }
  WideStringView VString() const;      // the owned text, empty when none
  std::string_view VBuffer() const;    // the owned bytes, empty when none
  const void* PayloadAddress() const;  // start of the owned text or bytes, none when none

  // Empties the payload: owned text or bytes are released and the slot becomes zero. The type
  // code and the options stay.
  void Clear() noexcept;

  // Setters: release the old payload, store the new one and set kvType to the setter's type.
  // Options stay.
  void SetString(WideStringView value);
  void SetBuffer(std::string_view bytes);
  void SetInteger(int32_t value);
  void SetFloat(double value);
  void SetCurrency(Currency value);
  void SetDateTime(TDateTime value);
  void SetBoolean(bool value);  // true is stored as -1
  void SetPoint(TPoint value);
  void SetInt64(int64_t value);
  void SetPointer(uint64_t address);
  // Any code with a plain 8-byte slot (for kvString and kvBuffer the slot is zero: empty text or
  // bytes). Used by readers that take the slot as stored.
  void SetPlain(uint16_t code, uint64_t bits);

  // Changes the type code, keeping the payload whenever the new code reads what the slot holds:
  // a plain slot for kvEmpty and kvInteger..kvPointer, text for kvString, bytes for kvBuffer; any
  // payload for codes above kvPointer (unreadable, so writing the old code back restores the
  // value). Otherwise the payload is converted: text becomes the bytes of its UTF-16LE units and
  // bytes become the text of their UTF-16LE units (an odd last byte becomes one unit), and any
  // other mismatch empties the slot. No payload is ever read as another kind.
  void ChangeType(uint16_t code);

  // Value equality: same type code, then by type (options are not compared): texts exactly,
  // bytes exactly, floats numerically (NaN never equal), date-times within a millisecond, booleans
  // both zero or both non-zero, the other plain types bit for bit; kvEmpty and codes above
  // kvPointer always equal.
  bool EqualValue(const TrsKeyValue& other) const;

 private:
  struct Block;  // an owned payload: its size in bytes, then the bytes
  void Release() noexcept {
    if (FKind != pkPlain) ::operator delete(FBlock);
    FKind = pkPlain;
    FBits = 0;
  }
  void Own(TrsPayloadKind kind, const void* data, size_t size);

  TrsPayloadKind FKind = pkPlain;
  union {
    uint64_t FBits = 0;
    Block* FBlock;
  };
};
using PrsKeyValue = TrsKeyValue*;

struct TrsKeyItem {
  WideString Name;        // own name
  int32_t SectionId = 0;  // Id of the owning section, 0 at the top level
  TrsKeyValue Value;
};
using PrsKeyItem = TrsKeyItem*;

// OnKeyAdd / OnKeyDeletion: the sender (the storage) and the key's own name.
using TrsStorageKeyEvent = std::function<void(TObject* sender, const WideString& key)>;

// ---------------------------------------------------------------------------------------------
// TrsKeyWrapper: the one place where key values are converted between types, texts and Variants.
// It designates one key record at a time (PKeyItem) and acts on it; without a storage it works on
// any free-standing TrsKeyItem, and its section properties are then empty.
//
// Reads convert (type words "string", "integer", ... in the errors); a record of an unreadable
// type raises TrsException "TrsStorage get key value error: Can't read value of key "<FullName>"
// as <word> type." and a text that is no number or date raises EConvertError. Reading with no
// record designated raises the same TrsException. Setters release the old payload and set the
// setter's own type; options stay; with no record designated they do nothing.
class TrsKeyWrapper {
 public:
  explicit TrsKeyWrapper(TrsStorage* owner = nullptr) : FStorage(owner) {}
  TrsKeyWrapper(const TrsKeyWrapper&) = delete;
  TrsKeyWrapper& operator=(const TrsKeyWrapper&) = delete;

  PrsKeyItem PKeyItem = nullptr;  // the designated record, or none

  TrsStorage* Storage() const { return FStorage; }
  void SetStorage(TrsStorage* storage);

  // Value slot
  void Clear();                                 // empties the value; type and options stay
  void AssignValue(const TrsKeyValue* pKey);    // the designated value := a copy of *pKey
  void AssignValueTo(TrsKeyValue* pKey) const;  // *pKey := a copy of the designated value
  bool EqualValue(const TrsKeyValue* pKey) const;

  // Typed access
  WideString AsString() const;
  void SetAsString(WideStringView value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsInt64() const;
  void SetAsInt64(int64_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);  // true is stored as -1
  TPoint AsPoint() const;
  void SetAsPoint(TPoint value);
  void* AsPointer() const;
  void SetAsPointer(const void* value);
  // kvString gives varOleStr, kvBuffer varString (the bytes), kvInt64 and kvPointer varInt64;
  // never raises. Writing follows the Variant's kind; a kind without a key type (arrays, varUInt64,
  // varError, ...) leaves the value emptied with its type code unchanged.
  Variant AsVariant() const;
  void SetAsVariant(const Variant& value);

  // Raw access. SetKeyType changes the code with TrsKeyValue::ChangeType (payload kept when the
  // new code reads it, converted or emptied otherwise).
  uint16_t KeyType() const;
  void SetKeyType(uint16_t code);
  uint16_t KeyOptions() const;
  void SetKeyOptions(uint16_t options);

  // Names. FullName is '\', SectionFullName, '\' and Name; for a top-level key (or without a
  // storage) '\' and Name. FindKey resolves it back to the same key.
  WideString Name() const;
  WideString SectionName() const;
  WideString SectionFullName() const;
  int SectionLevel() const;
  WideString FullName() const;

  // ---- Compound values --------------------------------------------------------------------
  // The bytes of a value are those of a kvBuffer value or the UTF-16LE units of a kvString
  // value; other types have none.
  //
  // Decodes the bytes as an array buffer into a Variant array (bounds 0..Count-1, Variant
  // elements); the element count, 0 without bytes (values is then left alone). A malformed
  // buffer (a negative count, more elements than bytes, a payload or text running past the end,
  // an odd UTF-16 byte length) raises TrsException "TrsStorage get key value error: Can't read
  // value of key "<FullName>" as array type." and leaves values alone.
  int GetAsArray(Variant& values);
  // Encodes dimension 1 of values as an array buffer and stores it as kvBuffer. An element of
  // another kind than Smallint, Integer, Single, Double, Currency, Date, OleStr, Boolean, Byte,
  // String and UString raises "TrsStorage set key value error: Can't write value of key
  // "<FullName>" as array type." (the old payload is gone by then, the type code kept).
  void SetAsArray(const Variant& values);
  // count > 0: copies min(count, size) bytes and returns that number; count <= 0: the size.
  int GetAsBuffer(void* buffer, int count) const;
  void SetAsBuffer(const void* buffer, int count);  // kvBuffer of count bytes (none for <= 0)
  // Writes the bytes at the stream's position; their number.
  int GetAsStream(TStream& stream) const;
  // The stream's whole content (from position 0; left at its end) as kvBuffer. A stream that
  // delivers fewer bytes than its size raises its read error.
  void SetAsStream(TStream& stream);
  // Published properties of instance into the key (component stream property list ended by a
  // null value) and back. Component references are relative to the instance's owner (for a
  // component) or the storage's owner. The component stream's errors propagate.
  bool GetPersistentProps(TPersistent* instance);
  bool SetPersistentProps(TPersistent* instance);
  // A whole component as the component stream writes it, and read back into instance (a new
  // component of the stored class when none). Returns the component read.
  void GetComponentProps(TComponent* instance);
  TComponent* SetComponentProps(TComponent* instance);
  // Releases the scratch stream (the storage does it when it closes).
  void ReleaseMemStream() { FMemStream.reset(); }
  // -----------------------------------------------------------------------------------------

 private:
  TMemoryStream& MemStream();      // created on first use, emptied
  int OwningSectionIndex() const;  // section index of the designated key, -1 at the top level
  [[noreturn]] void RaiseReadError(const char16_t* typeWord) const;

  TrsStorage* FStorage;
  mutable int FCacheSectionIdx = -1;  // revalidated by id
  std::unique_ptr<TMemoryStream> FMemStream;
};

// ---------------------------------------------------------------------------------------------
// TrsSectionWrapper: the section designated by the storage's section cursor.
class TrsSectionWrapper {
 public:
  explicit TrsSectionWrapper(TrsStorage* owner) : FStorage(owner) {}
  TrsSectionWrapper(const TrsSectionWrapper&) = delete;
  TrsSectionWrapper& operator=(const TrsSectionWrapper&) = delete;

  PrsSectionItem PSectionItem() const;  // none when the iteration has ended
  int SectionIndex() const { return FSectionIndex; }
  // Name, Id and ParentId of the designated section (empty and 0 when none is designated).
  WideString Name() const;
  int32_t Id() const;
  int32_t ParentId() const;
  WideString FullName() const;  // empty when none is designated
  int Level() const;            // 0 when none is designated

 private:
  friend class TrsStorage;
  TrsStorage* FStorage;
  int FSectionIndex = -1;
};

// ---------------------------------------------------------------------------------------------
// TrsStorage

struct TrsStorageTestPeer;

class TrsStorage : public TComponent {
  VLMX_CLASS(TrsStorage, TComponent)

 public:
  // Empty tree, Options [soSaveOnClose], Active only in design mode. In design mode it links the
  // last storage data without a current storage, binds the last client without a storage and
  // links the last encryptor without a storage (owner, open forms, data modules).
  explicit TrsStorage(TComponent* owner);
  // Close, ClearAll, unlink: done by BeforeDestruction when freed through Free() or the owner.
  // Destroyed otherwise (on the stack, by delete), OnKeyAdd and OnKeyDeletion don't fire during
  // that last ClearAll, as a derived class is gone by then.
  ~TrsStorage() override;
  void BeforeDestruction() override;

  // ---- Sections -------------------------------------------------------------------------------
  // Finds or creates the section and the missing sections on its path; whether it exists
  // afterwards. When it does, sends scnSectionAdd with its full name.
  bool SectionAdd(WideStringView section);
  bool SectionExist(WideStringView section);
  // Deletes the section, its subtree and all their keys (OnKeyDeletion deepest section first,
  // children in descending table order, keys ascending). If the current section was inside,
  // RootSection becomes empty (scnRootSectionChanged). Then sends scnSectionDelete.
  void SectionDelete(WideStringView section);
  // Makes the section current (creating it), runs Clear, restores the previous RootSection text.
  // An empty name (or separators alone) clears the whole tree; a path that designates no section
  // (an empty inner component) clears nothing.
  void SectionClear(WideStringView section);
  void SectionList(TStrings& strings);  // names of the current section's children
  int SectionCount() const;             // children of the current section
  WideString SectionName() const;       // own name of the current section, empty at the top

  // The current section. Writing resolves from the top level, creating missing sections (an
  // unresolvable path makes the top level current while the text reads back as given) and sends
  // scnRootSectionChanged.
  const WideString& RootSection() const { return FRootSection; }
  void SetRootSection(WideStringView value);
  // Resolves relative to the current section (even with a leading separator), creating nothing;
  // on success the section becomes current and RootSection gains '\' and section.
  bool ChangeDownRootSection(WideStringView section);
  // The parent becomes current and RootSection loses its last component; false at the top level.
  bool ChangeUpRootSection();

  // Cursor over the whole section table; the index or -1. Every step repositions SectionWrapper.
  int SectionFirst();
  int SectionNext();
  int SectionPrior();
  int SectionLast();
  TrsSectionWrapper& SectionWrapper() { return FSectionWrapper; }

  // Deletes the current section's subtree and keys (not the section), then sends scnSectionClear
  // with its full name. Client notifications are suspended meanwhile.
  void Clear();

  // ---- Keys -----------------------------------------------------------------------------------
  bool KeyExist(WideStringView key);
  void KeyDelete(WideStringView key);
  // Copies the whole value of oldName to newName (created with its sections) and deletes oldName.
  // A missing oldName leaves an existing newName alone and creates none; the same key (or the
  // same name in another letter case) changes nothing.
  void KeyRename(WideStringView oldName, WideStringView newName);
  void KeyList(TStrings& strings);  // names of the current section's keys
  int KeyCount() const;             // keys of the current section
  // Key cursor: over the current section's keys when RootSection is not empty, otherwise over the
  // whole key table. The index or -1; on success KeyWrapper designates the key.
  int KeyFirst();
  int KeyNext();
  int KeyPrior();
  int KeyLast();
  TrsKeyWrapper& KeyWrapper() { return FKeyWrapper; }

  uint16_t KeyOptions(WideStringView key);  // 0 for a missing key
  void SetKeyOptions(WideStringView key, uint16_t options);
  int32_t KeyType(WideStringView key);  // -1 for a missing key
  // Changes the code with TrsKeyValue::ChangeType; a missing key or a code outside 0..65535 does
  // nothing.
  void SetKeyType(WideStringView key, int32_t code);

  // ---- Typed values ---------------------------------------------------------------------------
  // Reads return the default only for a missing key; an unreadable type raises. Writes find or
  // create the key (with its sections) and set it; a path that can't be created is ignored.
  Variant Value(WideStringView key) { return GetValue(key); }
  Variant GetValue(WideStringView key);  // empty for a missing key
  void SetValue(WideStringView key, const Variant& value);

  bool ReadBoolean(WideStringView key, bool defValue);
  Currency ReadCurrency(WideStringView key, Currency defValue);
  TDateTime ReadDateTime(WideStringView key, TDateTime defValue);
  double ReadFloat(WideStringView key, double defValue);
  int64_t ReadInt64(WideStringView key, int64_t defValue);
  int32_t ReadInteger(WideStringView key, int32_t defValue);
  void* ReadPointer(WideStringView key, void* defValue);
  WideString ReadString(WideStringView key, WideStringView defValue);
  TPoint ReadPoint(WideStringView key);  // (0,0) for a missing key

  void WriteBoolean(WideStringView key, bool value);
  void WriteCurrency(WideStringView key, Currency value);
  void WriteDateTime(WideStringView key, TDateTime value);
  void WriteFloat(WideStringView key, double value);
  void WriteInt64(WideStringView key, int64_t value);
  void WriteInteger(WideStringView key, int32_t value);
  void WritePoint(WideStringView key, TPoint value);
  void WritePointer(WideStringView key, const void* value);
  void WriteString(WideStringView key, WideStringView value);

  // ---- Direct access for back ends, the encryptor and the property saver -----------------------
  // The section's index in the section table, or -1.
  int FindSection(WideStringView section, bool canCreate);
  // The key's index in the key table, or -1. On success KeyWrapper designates the key.
  int FindKey(WideStringView key, bool canCreate);
  PrsSectionItem SectionItemAt(int index);  // none outside the table
  PrsKeyItem KeyItemAt(int index);          // none outside the table
  // The current section's child run / key run as a half-open range; false (and -1, -1) when empty.
  bool SectionRange(int& beginIdx, int& endIdx) const;
  bool KeyRange(int& beginIdx, int& endIdx) const;
  WideString SectionFullNameOf(int index) const;  // a\b\c; empty for -1
  int SectionLevelOf(int index) const;            // 1 for a top-level section; 0 for -1 or beyond
  int TotalKeyCount() const { return static_cast<int>(FKeyList.size()); }
  int TotalSectionCount() const { return static_cast<int>(FSectionList.size()); }

  // ---- Events ---------------------------------------------------------------------------------
  const TrsStorageKeyEvent& OnKeyAdd() const { return FOnKeyAdd; }
  void SetOnKeyAdd(TrsStorageKeyEvent handler) { FOnKeyAdd = std::move(handler); }
  const TrsStorageKeyEvent& OnKeyDeletion() const { return FOnKeyDeletion; }
  void SetOnKeyDeletion(TrsStorageKeyEvent handler) { FOnKeyDeletion = std::move(handler); }

  // ---- Lifecycle, data links and client notifications ------------------------------------------
  // Load: ClearAll then Merge. Merge: the storage's OnBeforeLoad; with storage data: clients
  // suspended, this storage made the data's current one, the data's LoadStorage, the decrypt
  // step, clients resumed, scnLoad; then OnAfterLoad. Save: OnBeforeSave; with storage data: the
  // encrypt step, the data's SaveStorage, the decrypt step (also when SaveStorage raised); then
  // OnAfterSave. The encrypt/decrypt steps run only with an active encryptor, which is first bound
  // to this storage. Failures propagate after the states are withdrawn and the clients resumed;
  // the steps after the failing one are skipped. After Load or Merge the top level is current.
  static void Publish(TPublished<TrsStorage>& p);

  // Writing true runs Open, false runs Close; the current value does nothing.
  bool Active() const { return FActive; }
  void SetActive(bool value);
  // Outside design mode loads, or, while the owner form is read, remembers that a load is due
  // (Loaded runs it). Then Active. Nothing when already active.
  void Open();
  // When active: saves under soSaveOnClose (not in design mode) and clears Active. Always
  // releases the key wrapper's scratch stream. The tree stays in memory.
  void Close();
  void Loaded() override;

  void Load();
  void Merge();
  void Save();
  // Writes through StorageData only the keys that are missing in, or differ from, the keys that
  // defaultData holds, each with koChanged added; the storage's own save events don't fire and no
  // encryptor takes part. A temporary storage (same owner) carries them and is always released.
  void SaveChanges(TrsStorageData* defaultData);
  // Empties the tree: every key's OnKeyDeletion in table order, then scnClear.
  void ClearAll();

  TrsStorageData* StorageData() const { return FStorageData; }
  // The old data stops having this storage as its current one (it stays in its list); the new
  // data makes it current.
  void SetStorageData(TrsStorageData* value);
  TrsEncryptor* Encryptor() const { return FEncryptor; }
  // The old encryptor is unbound (SetStorage none), the new one bound to this storage.
  void SetEncryptor(TrsEncryptor* value);
  TrsStorageOptions Options() const { return FOptions; }
  void SetOptions(TrsStorageOptions value) { FOptions = value; }
  TrsStorageStates CurrentStates() const { return FCurrentStates; }
  WideString Version() const { return rsStorageVersion; }

  const TNotifyEvent& OnBeforeLoad() const { return FOnBeforeLoad; }
  void SetOnBeforeLoad(TNotifyEvent handler) { FOnBeforeLoad = std::move(handler); }
  const TNotifyEvent& OnAfterLoad() const { return FOnAfterLoad; }
  void SetOnAfterLoad(TNotifyEvent handler) { FOnAfterLoad = std::move(handler); }
  const TNotifyEvent& OnBeforeSave() const { return FOnBeforeSave; }
  void SetOnBeforeSave(TNotifyEvent handler) { FOnBeforeSave = std::move(handler); }
  const TNotifyEvent& OnAfterSave() const { return FOnAfterSave; }
  void SetOnAfterSave(TNotifyEvent handler) { FOnAfterSave = std::move(handler); }

  // The storage's re-entrant lock, for callers that share it between threads; the library never
  // takes it.
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

  // The bound clients. Clients join through TrsStorageClient::SetStorage.
  TrsClientList& ClientList() { return FClientList; }

  // Removal of the linked storage data or encryptor: a storage being destroyed itself closes
  // first (saving under soSaveOnClose), then drops the link. Removal of a bound client: out of
  // the client list.
  void Notification(TComponent* component, TOperation operation) override;

  // ---- Compound values ------------------------------------------------------------------------
  // String lists: the items of the list at key path P (section part S, name N) are the kvString
  // keys N.Item0, N.Item1, ... of S. WriteStrings makes S current for the while (two
  // scnRootSectionChanged), deletes the key N (letters A-Z compared without case) and every item
  // numbered at or above the new count, and writes the items. ReadStrings creates nothing and
  // stops at the first missing index; true when it read an item.
  bool ReadStrings(WideStringView key, TStrings& strings);
  void WriteStrings(WideStringView key, const TStrings& strings);
  // Arrays, buffers, streams, persistent objects and components: one kvBuffer key each, through
  // the key wrapper's conversions. Reads of a missing key give 0 / false / none and change
  // nothing; writes create the key (nothing on a path that can't be created).
  int ReadArray(WideStringView key, Variant& values);
  void WriteArray(WideStringView key, const Variant& values);
  int ReadBuffer(WideStringView key, void* buffer, int count);
  void WriteBuffer(WideStringView key, const void* buffer, int count);
  int ReadStream(WideStringView key, TStream& stream);
  void WriteStream(WideStringView key, TStream& stream);
  bool ReadPersistent(WideStringView key, TPersistent* instance);
  void WritePersistent(WideStringView key, TPersistent* instance);
  TComponent* ReadComponent(WideStringView key, TComponent* instance);
  void WriteComponent(WideStringView key, TComponent* instance);
  WideString ReadText(WideStringView key, WideStringView defValue) { return ReadString(key, defValue); }
  void WriteText(WideStringView key, WideStringView value) { WriteString(key, value); }
  // One line "name=value" (AsString) per key of the current section, in table order.
  void SectionValues(TStrings& strings);

  // The section stream: a content record (child count, key count, each child's name and record,
  // each key's name, type and payload; little-endian; names as a count byte and UTF-16LE units).
  // Save: the record of the section (the whole tree for an empty name) at the stream's position;
  // a name that designates no section writes nothing. A name longer than 255 characters raises
  // "Storage library error: Can't save section "<section>" to stream: name "<name>" is longer
  // than 255 characters." and writes nothing.
  void SectionSaveToStream(WideStringView section, TStream& stream);
  // Replaces the content of the section (created; the top level for an empty name) by a record
  // read from the stream; a stream at its end leaves it empty. A truncated or malformed record (a
  // count beyond the bytes left, an empty or duplicate section name, a duplicate key name, an odd
  // string byte length) raises "Storage library error: Can't load section "<section>" from
  // stream."; what was read before stays. RootSection is restored in every case.
  void SectionLoadFromStream(WideStringView section, TStream& stream);
  // Moves the content of oldName to newName (created; its content replaced) and deletes oldName.
  // Key options are lost. A missing oldName, or a newName that is oldName or lies inside it,
  // changes nothing. No client notification is sent.
  void SectionRename(WideStringView oldName, WideStringView newName);

 protected:
  // Runs just before the key at index is removed: points KeyWrapper at it, sends scnKeyDelete
  // with its name, fires OnKeyDeletion.
  virtual void DoKeyDeletion(int index);
  // Runs just after a key was inserted at index: points KeyWrapper at it, sends scnKeyAdd with
  // its name, fires OnKeyAdd.
  virtual void DoKeyAdd(int index);

  // The one way the tree reaches the bound clients: the client list delivers it (WParam the
  // string's address, LParam 0). wparam is valid only during the call.
  virtual void DoNotification(TrsClientNotification code, const WideString* wparam);
  // Suspend and resume delivery. Nested calls are counted: the client list is active again when
  // the outermost suspension ends. Resume runs on every exit of the suspending operation.
  virtual void SuspendNotifications();
  virtual void ResumeNotifications();

  // Tree primitives for the lifecycle and compound-value code.
  // Inserts a key of that name into the current section at its sorted position without looking
  // for an existing one; runs DoKeyAdd; the new index (KeyWrapper designates it).
  int KeyInsert(WideStringView name);
  // Deletes the key at index: DoKeyDeletion, then the removal. Ignores an index outside the table.
  void KeyDeleteAt(int index);
  // Runs DoKeyDeletion for every key in table order, then releases the key table (the hooks see
  // the table whole). Then releases the section table: the top level becomes current, RootSection
  // empty, ids restart at 1. Sends nothing itself.
  void ReleaseTree();

 private:
  friend class TrsKeyWrapper;
  friend class TrsSectionWrapper;
  friend struct TrsStorageTestPeer;

  enum TrsPathStart : uint8_t { psAuto, psTop, psCurrent };

  // Path resolution
  int ResolveSection(WideStringView path, bool canCreate, TrsPathStart start);
  int FindChild(int32_t parentId, WideStringView name, int& position) const;
  int CreateSection(int32_t parentId, WideStringView name, int position);
  void KeyRunOf(int32_t sectionId, int& beginIdx, int& endIdx) const;
  int NameLowerBound(int beginIdx, int endIdx, WideStringView name) const;
  int FindKeyEntry(int32_t sectionId, WideStringView name) const;
  int InsertKeyAt(int position, int32_t sectionId, WideStringView name);
  int SectionIndexOfId(int32_t id, int hint) const;
  int32_t CurrentSectionId() const { return FSectionIdx < 0 ? 0 : FSectionList[FSectionIdx].Id; }

  // The current section and its runs
  void MakeCurrent(int sectionIdx);
  void OnSectionInserted(int position, int32_t parentId);
  void OnSectionsRemoved(int beginIdx, int endIdx);
  void OnKeyInserted(int position, int32_t sectionId);
  void OnKeyRemoved(int position, int32_t sectionId);
  void OnSectionTableEmptied();

  // Deletion
  void DeleteSectionContent(int32_t sectionId);
  void DeleteSectionKeys(int32_t sectionId);
  void RemoveKeyEntry(int index);
  void RemoveSectionEntries(int beginIdx, int endIdx);

  int SetSectionCursor(int index);
  void InvalidateSectionCache() { FCacheSectionIdx = -1; }
  bool AliasesTables(WideStringView text) const;

  // Section table
  std::vector<TrsSectionItem> FSectionList;
  int FSectionCapacity = 0;
  int32_t FSectionMaxId = 0;

  // Key table
  std::vector<TrsKeyItem> FKeyList;
  int FKeyCapacity = 0;

  // Current section
  WideString FRootSection;
  int FSectionIdx = -1;
  int FSectionChildBeginIdx = -1, FSectionChildEndIdx = -1;
  int FKeyBeginIdx = -1, FKeyEndIdx = -1;

  // Lookup caches (never change a result)
  WideString FCacheSectionName;
  int FCacheSectionIdx = -1;
  int32_t FCacheSectionId = 0;
  WideString FCacheKeyName;
  int FCacheKeyIdx = -1;
  int32_t FCacheKeySectionId = 0;

  // Cursors
  int FKeyIndex = -1, FKeyIterationsBegin = -1, FKeyIterationsEnd = -1;
  int FSectionIndex = -1;

  // The key run of the last section other than the current one that a lookup needed: kept in
  // step by insertions and deletions (by SectionId order, so an empty run keeps its position).
  struct TrsKeyRunCache {
    bool Valid = false;
    int32_t SectionId = 0;
    int BeginIdx = 0, EndIdx = 0;
  } FLastKeyRun;

  // Set when the last FindKey inserted the key it returns.
  bool FKeyCreated = false;
  // Set when a deletion removed the current section (or an ancestor).
  bool FCurrentDeleted = false;

  TrsKeyWrapper FKeyWrapper;
  TrsSectionWrapper FSectionWrapper;
  TrsStorageKeyEvent FOnKeyAdd;
  TrsStorageKeyEvent FOnKeyDeletion;

  // Lifecycle
  friend class TrsStorageData;
  friend class TrsEncryptor;
  class StateGuard;
  void EncryptStep();
  void DecryptStep();
  void CloseForRemoval();  // Close while being destroyed: failures go to the destroy handler
  void Shutdown();         // Close, ClearAll, unlink: once

  bool FActive = false;
  bool FLazyActive = false;
  bool FShutDown = false;
  TrsStorageOptions FOptions{soSaveOnClose};
  TrsStorageStates FCurrentStates;
  TrsStorageData* FStorageData = nullptr;
  TrsEncryptor* FEncryptor = nullptr;
  TrsClientList FClientList;
  int FSuspendCount = 0;
  std::recursive_mutex FLock;
  TNotifyEvent FOnBeforeLoad;
  TNotifyEvent FOnAfterLoad;
  TNotifyEvent FOnBeforeSave;
  TNotifyEvent FOnAfterSave;

  // Compound values
  struct SectionStreamReader;
  void ReadSectionRecord(SectionStreamReader& reader);
  void WriteSectionRecord(int32_t sectionId, RawBytes& out, WideStringView section) const;
  int ResolveListSection(WideStringView key, bool canCreate, WideStringView& listName);
  int DeepestExistingSection(WideStringView path);
  bool IsInsideSection(int index, int32_t ancestorId) const;
};

// Exceptions raised while a component closes on its way out (a storage saving under save-on-close
// from a destructor or a removal notification) can't leave the destruction; they are handed to
// this handler instead. The default writes the message to the standard error stream; a program
// installs its application's exception display.
using TrsDestroyErrorHandler = void (*)(const std::exception& error);
void rsSetDestroyErrorHandler(TrsDestroyErrorHandler handler);
void rsHandleDestroyError(const std::exception& error);

// Registers the storage classes by name for design data (TrsStorage, TrsStorageData,
// TrsStreamData, TrsStorageClient, TrsEncryptor and the XML storage data, TrsXMLData).
void rsRegisterStorageClasses();
