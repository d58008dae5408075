// rsStorage: the storage component, an in-memory tree of named sections holding named keys, each
// key carrying one typed value and a word of option bits.
//
// Example:
//   TComponent owner(nullptr);  // a component with an owner lives on the heap: the owner frees it
//   auto* storage = new TrsStorage(&owner);
//   storage->WriteString(u"\\pdf\\Title", u"Report");     // creates the section and the key
//   storage->SetRootSection(u"pdf");                     // the current section
//   WideString t = storage->ReadString(u"Title", u"");   // relative to the current section
//   bool raised = false;
//   try {
//     storage->KeyWrapper().AsInteger();  // raises EConvertError: "Report" is no integer
//   } catch (const EConvertError&) {
//     raised = true;
//   }
//   if (t != u"Report" || !raised) throw std::logic_error("not as shown");
//
// Paths: '\' and '/' separate names; a leading separator starts at the top level, otherwise at the
// current section (RootSection). Leading separators are skipped, a trailing one is ignored, an
// empty inner component designates nothing. A key path is a section path, a separator and a key
// name (which may be empty). Names compare with rsCompareText (case ignored, user's locale); the
// spelling used at creation is kept. Full names built by the storage use '\'.
//
// Representation: two sorted tables indexed from 0. Sections sorted by (ParentId, Name), so the
// children of a section are one run and every section lies after its parent; keys sorted by
// (SectionId, Name), so the keys of a section are one run. The current section, its child run and
// its key run are kept in step by every insertion and deletion. Each table is a TrsBlockTable:
// reading an index is constant time, inserting or deleting anywhere costs about the square root
// of the table's size, so a tree is built in any order in about n log n.
//
// Ownership: the storage owns its tables, its key wrapper and its section wrapper. Pointers to
// table records (KeyItemAt, SectionItemAt, KeyWrapper().PKeyItem) designate a record: an index
// designates another record after an insertion or deletion before it, a pointer stays valid until
// its own record is deleted.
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
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/components/Component.h"
#include "framework/components/StringList.h"
#include "platform/base/Types.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"
#include "storage/core/rsBlockTable.h"
#include "storage/core/rsClientList.h"
#include "storage/core/rsKeyValue.h"
#include "storage/core/rsKeyWrapper.h"
#include "storage/util/rsConst.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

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

// OnKeyAdd / OnKeyDeletion: the sender (the storage) and the key's own name.
using TrsStorageKeyEvent = std::function<void(TObject* sender, const WideString& key)>;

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
  int TotalKeyCount() const { return FKeyList.size(); }
  int TotalSectionCount() const { return FSectionList.size(); }

  // ---- Bulk load ------------------------------------------------------------------------------
  // A reader that fills an empty storage front to back (a back end reading a document) adds its
  // sections and keys through a TBulkLoad: each item costs a hash lookup whatever order the names
  // come in. While the load is open, new items are appended to the tables and the tables are out
  // of order; Finish (or the destructor) puts them in order once.
  //
  // Example:
  //   TrsStorage storage(nullptr);           // without an owner a component may be on the stack
  //   TrsStorage::TBulkLoad load(storage);  // open when nothing can see the tables meanwhile
  //   load.SectionAdd(u"pdf");
  //   load.ChangeDownRootSection(u"pdf");
  //   if (load.KeyAdd(u"Title")) storage.KeyWrapper().SetAsString(u"Report");
  //   load.Finish();
  //   if (storage.ReadString(u"\\pdf\\Title", u"") != u"Report") throw std::logic_error("not loaded");
  //
  // When it opens: when allowed and nothing but the reader can reach the tables until it ends: the
  // storage is a TrsStorage itself (no class overrides its hooks), its client notifications are
  // suspended (as during Load and Merge), it has no OnKeyAdd handler, no operation of its own is
  // running, both tables are empty with the top level current, no other load is open, and the
  // platform's comparison gives names ranks. So no handler runs for the items it adds (DoKeyAdd,
  // which would reach no one, is not called) and no one observes the order they were added in.
  // Otherwise it is not open, and each of its operations is the storage's own of the same name.
  //
  // What it adds: a section of one name (not empty, no separator) as a child of the current
  // section, and a key of one name (possibly empty) in the current section; a name equal to one
  // already added (rsCompareText) finds that item, first spelling kept. The current section moves
  // to a child, to its parent or to the top level. Any other request (a path, an empty section
  // name, a name the comparison can't rank, another root section) first finishes the load and is
  // then the storage's own operation, as is every request after Finish.
  //
  // REQUIRES while it is open: the storage is used only through the load, through KeyWrapper on
  // the key KeyAdd designated (its value and options; its names only after Finish), and through
  // what reads no table (CurrentStates, Options, RootSection). The storage outlives the load.
  //
  // Finish: the tables in name order, (ParentId, Name) and (SectionId, Name), with every invariant
  // of the representation: ids, parents before children, name words, the current section with its
  // child and key runs and RootSection (where the reader left them), the capacity counters held
  // by the tables' allocation, the key cache and KeyWrapper on the last key added or found: all
  // as the storage's own operations would have left them after the same requests. It never
  // raises: without memory for its sort it sorts the tables in place.
  //
  // Failures: an exception thrown by the reader while the load is open (a malformed document)
  // finishes it when the TBulkLoad is destroyed; the items added before stay, in order. An
  // operation of the open load that fails (std::bad_alloc) adds nothing: the tables, the hash, the
  // current section and RootSection are as before it, and Finish then works as above. Nothing is
  // leaked: every record belongs to the tables, and Finish releases the load's hash.
  //
  // The storage's thread.
  class TBulkLoad;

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
  // stream."; what was read before stays. Out of memory raises std::bad_alloc, leaving what was
  // read before, or what is left of the old content when it ran out while that was deleted.
  // RootSection is restored in every case: as SetRootSection sets it, or, when that finds no
  // memory, its text with the section it names current (the top level when that is gone).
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
  // the outermost suspension ends. Resume runs on every exit of the suspending operation. While
  // these two suspend, SectionAdd does not build its notification at all.
  virtual void SuspendNotifications();
  virtual void ResumeNotifications();
  // Whether a notification of that code would reach anyone now: SectionAdd builds the full name
  // it sends, which costs the section's depth, only then (a reader adding the sections of a deep
  // document would pay the square of its depth). A class that overrides DoNotification to hear
  // every code overrides this too.
  virtual bool NotificationWanted(TrsClientNotification code) const;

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
  int NameLowerBound(int beginIdx, int endIdx, WideStringView name, uint64_t word) const;
  int FindKeyEntry(int32_t sectionId, WideStringView name) const;
  int FindKeyEntry(int32_t sectionId, WideStringView name, uint64_t word) const;
  // The owning section of a key path (index, -1 for the top level, and id) and the key's name:
  // the one rule every operation on a key path follows. False when the section part can't be
  // resolved (an empty inner component, separators alone, a missing section without canCreate).
  bool ResolveKeyOwner(WideStringView key, bool canCreate, int& sectionIdx, int32_t& sectionId,
                       WideStringView& name);
  int InsertKeyAt(int position, int32_t sectionId, WideStringView name, uint64_t word);
  int SectionIndexOfId(int32_t id, int hint) const;
  // The section record of an id, none for 0 or an id not in the table.
  const TrsSectionItem* SectionById(int32_t id) const {
    return id > 0 && static_cast<size_t>(id) < FSectionById.size() ? FSectionById[static_cast<size_t>(id)]
                                                                   : nullptr;
  }
  int SectionIndexOf(const TrsSectionItem& section) const;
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
  void ReleaseGraveyard();

  // Section table
  TrsBlockTable<TrsSectionItem> FSectionList;
  int FSectionCapacity = 0;
  int32_t FSectionMaxId = 0;
  // The record of each id in the table (none for the ids of deleted sections).
  std::vector<TrsSectionItem*> FSectionById;

  // Key table
  TrsBlockTable<TrsKeyItem> FKeyList;
  int FKeyCapacity = 0;

  // Records deleted while the tables are held (while an OnKeyAdd handler runs, while WriteString
  // stores its value) are released only when the outermost hold ends, so the key being added,
  // and a name or value its caller passed from the tables, stay readable meanwhile.
  struct THold {
    TrsStorage& Self;
    explicit THold(TrsStorage& self) : Self(self) { ++Self.FHoldDepth; }
    ~THold() {
      if (--Self.FHoldDepth == 0) Self.ReleaseGraveyard();
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;
  };
  int FHoldDepth = 0;
  uint64_t FRemovals = 0;  // records deleted so far, to tell whether a handler deleted any

  // Current section
  WideString FRootSection;
  int FSectionIdx = -1;
  int FSectionChildBeginIdx = -1, FSectionChildEndIdx = -1;
  int FKeyBeginIdx = -1, FKeyEndIdx = -1;

  // Lookup caches (never change a result)
  WideString FCacheSectionName;
  uint64_t FCacheSectionWord = 0;  // rsNameWord(FCacheSectionName)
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

  // Bulk load (rsStorageBulkLoad.cpp): the open load's hash of both tables, or none. The
  // operations of TBulkLoad, each answered from the hash or, when it can't be, by the storage's
  // own operation after EndBulkLoad.
  struct TBulkState;
  struct TBulkStateDelete {
    void operator()(TBulkState* state) const noexcept;
  };
  std::unique_ptr<TBulkState, TBulkStateDelete> FBulk;
  bool BeginBulkLoad();  // whether it opened
  void EndBulkLoad() noexcept;
  // A name the load answers for alone: ranked and hashed with the current section into the
  // state. Otherwise the load ends and it is false.
  bool BulkPlain(WideStringView name, bool allowEmpty);
  int BulkFindChild();  // the current section's child of the name just ranked: its entry or -1
  bool BulkSectionExist(WideStringView section);
  int BulkSectionCount();
  bool BulkSectionAdd(WideStringView section);
  bool BulkChangeDownRootSection(WideStringView section);
  bool BulkChangeUpRootSection();
  void BulkSetRootSection(WideStringView value);
  bool BulkKeyAdd(WideStringView key);
  void BulkExpect(WideStringView section) { BulkPlain(section, false); }
  // A record at the end of a table, for the load: the section with the next id, the key in the
  // section of that id. Raises before changing anything.
  TrsSectionItem* AppendSectionRecord(int32_t parentId, WideStringView name, uint64_t word);
  TrsKeyItem* AppendKeyRecord(int32_t sectionId, WideStringView name, uint64_t word);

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

// The bulk load of a storage (see "Bulk load" above): open from construction to Finish or
// destruction when allowed and the storage is as required.
class TrsStorage::TBulkLoad {
 public:
  explicit TBulkLoad(TrsStorage& storage, bool allowed = true)
      : FStorage(storage), FOpened(allowed && FStorage.BeginBulkLoad()) {}
  ~TBulkLoad() { Finish(); }
  TBulkLoad(const TBulkLoad&) = delete;
  TBulkLoad& operator=(const TBulkLoad&) = delete;

  // Whether this load is open: it opened and has not ended.
  bool Active() const { return FOpened && FStorage.FBulk != nullptr; }
  // Puts the tables in order and ends the load; nothing once it has ended. Never raises.
  void Finish() noexcept {
    if (FOpened) FStorage.EndBulkLoad();
    FOpened = false;
  }

  // The storage's operations of the same names.
  bool SectionExist(WideStringView section) { return FStorage.BulkSectionExist(section); }
  int SectionCount() { return FStorage.BulkSectionCount(); }
  bool SectionAdd(WideStringView section) { return FStorage.BulkSectionAdd(section); }
  bool ChangeDownRootSection(WideStringView section) { return FStorage.BulkChangeDownRootSection(section); }
  bool ChangeUpRootSection() { return FStorage.BulkChangeUpRootSection(); }
  void SetRootSection(WideStringView value) { FStorage.BulkSetRootSection(value); }
  // FindKey with creation: whether the key exists afterwards; KeyWrapper then designates it.
  bool KeyAdd(WideStringView key) { return FStorage.BulkKeyAdd(key); }
  // A section name the reader is about to ask about: ranked now, so that the memory its lookup
  // reads is fetched while the reader does other work. Changes nothing in the tree (a name the
  // load can't answer for ends it, as the request itself would).
  void Expect(WideStringView section) { FStorage.BulkExpect(section); }

 private:
  TrsStorage& FStorage;
  bool FOpened;
};

// Exceptions raised while a component closes on its way out (a storage saving under save-on-close
// from a destructor or a removal notification) can't leave the destruction; they are handed to
// the destroy-error handler instead. The default writes the message to the standard error stream
// and nothing else learns of it: a program whose exit save matters installs its own handler for
// the time its components go (TrsDestroyErrorScope), and fails or shows the message from it.
//
// Example:
//   std::string failure;
//   {
//     TrsDestroyErrorScope scope([&](const std::exception& e) { failure = e.what(); });
//     TComponent* owner = new TComponent(nullptr);
//     auto* data = new TrsXMLData(owner);
//     data->SetFileDir(fdCustom);
//     data->SetOptions({});
//     data->SetFileName(u"no-such-folder/settings.xml");
//     auto* storage = new TrsStorage(owner);  // Options [soSaveOnClose]
//     storage->SetStorageData(data);
//     storage->Open();
//     storage->WriteInteger(u"\\pdf\\Pages", 3);
//     Free(owner);  // the storage saves on its way out, and that fails
//   }
//   // failure: Cannot create file "no-such-folder/settings.xml". ...
//   if (failure.empty()) throw std::logic_error("the exit save did not fail");
//
// Process-wide, like the components' destruction it serves: one thread.
using TrsDestroyErrorHandler = std::function<void(const std::exception& error)>;
// Installs handler (none: the default) and returns the one in force before.
TrsDestroyErrorHandler rsSetDestroyErrorHandler(TrsDestroyErrorHandler handler);
void rsHandleDestroyError(const std::exception& error);

// The destroy-error handler for the scope's lifetime: installed on construction, the one it
// replaced put back on destruction (scopes nest).
class TrsDestroyErrorScope {
 public:
  explicit TrsDestroyErrorScope(TrsDestroyErrorHandler handler)
      : FPrevious(rsSetDestroyErrorHandler(std::move(handler))) {}
  ~TrsDestroyErrorScope() { rsSetDestroyErrorHandler(std::move(FPrevious)); }
  TrsDestroyErrorScope(const TrsDestroyErrorScope&) = delete;
  TrsDestroyErrorScope& operator=(const TrsDestroyErrorScope&) = delete;

 private:
  TrsDestroyErrorHandler FPrevious;
};

}  // namespace vlmx
