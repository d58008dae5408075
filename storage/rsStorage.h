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
#include <string_view>
#include <vector>

#include "platform/components/Component.h"
#include "platform/core/StringList.h"
#include "platform/core/Types.h"
#include "platform/core/Variant.h"
#include "storage/rsConst.h"
#include "storage/rsUtils.h"

class TrsStorage;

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
  TrsKeyValue(TrsKeyValue&& other) noexcept;
  TrsKeyValue& operator=(const TrsKeyValue& other);
  TrsKeyValue& operator=(TrsKeyValue&& other) noexcept;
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
  void Release() noexcept;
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
  // Reserved for the array, buffer, stream and persistent-object conversions and their scratch
  // stream (GetAsArray/SetAsArray, GetAsBuffer/SetAsBuffer, GetAsStream/SetAsStream,
  // GetPersistentProps/SetPersistentProps, GetComponentProps/SetComponentProps, FMemStream).
  // -----------------------------------------------------------------------------------------

 private:
  int OwningSectionIndex() const;  // section index of the designated key, -1 at the top level
  [[noreturn]] void RaiseReadError(const char16_t* typeWord) const;

  TrsStorage* FStorage;
  mutable int FCacheSectionIdx = -1;  // revalidated by id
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
 public:
  explicit TrsStorage(TComponent* owner);
  ~TrsStorage() override;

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
  // Reserved for Active/Open/Close/Load/Merge/Save/SaveChanges/ClearAll, StorageData, Encryptor,
  // Options, the load and save events, Lock/Unlock, CurrentStates, Version, the client list and
  // the published properties.
  // -----------------------------------------------------------------------------------------

  // ---- Compound values ------------------------------------------------------------------------
  // Reserved for ReadStrings/WriteStrings, ReadArray/WriteArray, ReadBuffer/WriteBuffer,
  // ReadStream/WriteStream, ReadPersistent/WritePersistent, ReadComponent/WriteComponent,
  // ReadText/WriteText, SectionValues, SectionSaveToStream/SectionLoadFromStream, SectionRename.
  // -----------------------------------------------------------------------------------------

 protected:
  // Runs just before the key at index is removed: points KeyWrapper at it, sends scnKeyDelete
  // with its name, fires OnKeyDeletion.
  virtual void DoKeyDeletion(int index);
  // Runs just after a key was inserted at index: points KeyWrapper at it, sends scnKeyAdd with
  // its name, fires OnKeyAdd.
  virtual void DoKeyAdd(int index);

  // The one way the tree reaches the bound clients. wparam is valid only during the call. The
  // base does nothing; the client list delivers through it.
  virtual void DoNotification(TrsClientNotification code, const WideString* wparam);
  // Suspend and resume delivery (nested calls are counted by the implementer). Clear brackets its
  // work with them; resume runs on every exit.
  virtual void SuspendNotifications() {}
  virtual void ResumeNotifications() {}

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
  int32_t CurrentSectionId() const;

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
};
