// TrsStorage, the keys: key path resolution with its caches, insertion and deletion with their
// hooks, renaming, the key cursor and raw access to options and type codes.
#include "storage/core/rsStorage.h"
#include "storage/core/rsTableCapacity.h"
#include "storage/core/rsTreeBuilder.h"

namespace {
// Index of the last separator, or npos.
size_t LastDelimiter(WideStringView path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (rsIsPathDelimiter(path[i])) return i;
  }
  return WideStringView::npos;
}
}  // namespace

// ---- Lookup ---------------------------------------------------------------------------------

// First index in [beginIdx, endIdx) whose name is not less than name (whose word is word).
int TrsStorage::NameLowerBound(int beginIdx, int endIdx, WideStringView name, uint64_t word) const {
  return FKeyList.PartitionPoint(beginIdx, endIdx, [&](const TrsKeyItem& k) {
    return rsCompareNames(k.Name, k.NameWord, name, word) < 0;
  });
}

// Binary search of the whole table on (SectionId, Name): the index, or -1.
int TrsStorage::FindKeyEntry(int32_t sectionId, WideStringView name) const {
  return FindKeyEntry(sectionId, name, rsNameWord(name));
}

int TrsStorage::FindKeyEntry(int32_t sectionId, WideStringView name, uint64_t word) const {
  const int idx = FKeyList.PartitionPoint(0, FKeyList.size(), [&](const TrsKeyItem& k) {
    return k.SectionId < sectionId ||
           (k.SectionId == sectionId && rsCompareNames(k.Name, k.NameWord, name, word) < 0);
  });
  if (idx == FKeyList.size()) return -1;
  const TrsKeyItem& k = FKeyList[idx];
  return k.SectionId == sectionId && rsCompareNames(k.Name, k.NameWord, name, word) == 0 ? idx : -1;
}

bool TrsStorage::ResolveKeyOwner(WideStringView key, bool canCreate, int& sectionIdx, int32_t& sectionId,
                                 WideStringView& name) {
  const size_t sep = LastDelimiter(key);
  const WideStringView sectionPart = sep == WideStringView::npos ? WideStringView() : key.substr(0, sep);
  name = sep == WideStringView::npos ? key : key.substr(sep + 1);
  if (sectionPart.empty()) {
    sectionIdx = sep == 0 ? -1 : FSectionIdx;
    sectionId = sep == 0 ? 0 : CurrentSectionId();
    return true;
  }
  const bool cacheValid = FCacheSectionIdx >= 0 && FCacheSectionIdx < FSectionList.size() &&
                          FSectionList[FCacheSectionIdx].Id == FCacheSectionId;
  const bool sameText = cacheValid && FCacheSectionName == sectionPart;
  const uint64_t partWord = sameText ? FCacheSectionWord : rsNameWord(sectionPart);
  if (sameText ||
      (cacheValid && rsCompareNames(FCacheSectionName, FCacheSectionWord, sectionPart, partWord) == 0)) {
    sectionIdx = FCacheSectionIdx;
    sectionId = FCacheSectionId;
    return true;
  }
  // Separators alone resolve to the start point, which designates nothing here.
  sectionIdx = ResolveSection(sectionPart, canCreate, psAuto);
  if (sectionIdx < 0) return false;
  sectionId = FSectionList[sectionIdx].Id;
  FCacheSectionName.assign(sectionPart);
  FCacheSectionWord = partWord;
  FCacheSectionIdx = sectionIdx;
  FCacheSectionId = sectionId;
  return true;
}

int TrsStorage::FindKey(WideStringView key, bool canCreate) {
  FKeyCreated = false;
  if (FBuilder != nullptr) {
    int index;
    if (FBuilder->FindKey(key, canCreate, index)) return index;
  }

  int sectionIdx;
  int32_t sectionId;
  WideStringView name;
  if (!ResolveKeyOwner(key, canCreate, sectionIdx, sectionId, name)) return -1;
  const uint64_t word = rsNameWord(name);

  // The last key found. When it is another key of the same section, its order against the name
  // is remembered: a document read in name order creates each key right after the last one.
  bool afterCached = false;
  if (FCacheKeyIdx >= 0 && FCacheKeySectionId == sectionId && FCacheKeyIdx < FKeyList.size()) {
    TrsKeyItem& cached = FKeyList[FCacheKeyIdx];
    if (cached.SectionId == sectionId && cached.Name == FCacheKeyName) {
      const int c = FCacheKeyName == name ? 0 : rsCompareNames(cached.Name, cached.NameWord, name, word);
      if (c == 0) {
        FKeyWrapper.PKeyItem = &cached;
        return FCacheKeyIdx;
      }
      afterCached = c < 0;
    }
  }

  // The section's key run, then the name within it.
  int b, e;
  if (sectionId == CurrentSectionId() && FKeyBeginIdx >= 0) {
    b = FKeyBeginIdx;
    e = FKeyEndIdx;
  } else if (FLastKeyRun.Valid && FLastKeyRun.SectionId == sectionId) {
    b = FLastKeyRun.BeginIdx;
    e = FLastKeyRun.EndIdx;
  } else if (!canCreate) {
    // A lookup: one search of the whole table on (SectionId, Name).
    const int idx = FindKeyEntry(sectionId, name, word);
    if (idx < 0) return -1;
    FCacheKeyIdx = idx;
    FCacheKeySectionId = sectionId;
    FCacheKeyName = FKeyList[idx].Name;
    FKeyWrapper.PKeyItem = &FKeyList[idx];
    return idx;
  } else {
    KeyRunOf(sectionId, b, e);
    FLastKeyRun = {true, sectionId, b, e};
  }
  // Keys usually arrive in name order: when creating, a name after the run's last key is missing
  // and goes at the run's end, found without a search (and without a compare when the last key
  // is the one found before).
  int idx;
  if (canCreate && e > b &&
      ((afterCached && FCacheKeyIdx == e - 1) ||
       rsCompareNames(FKeyList[e - 1].Name, FKeyList[e - 1].NameWord, name, word) < 0)) {
    idx = e;
  } else {
    idx = NameLowerBound(b, e, name, word);
  }
  if (idx >= e || rsCompareNames(FKeyList[idx].Name, FKeyList[idx].NameWord, name, word) != 0) {
    if (!canCreate) return -1;
    idx = InsertKeyAt(idx, sectionId, name, word);
    if (idx < 0) return -1;
    FKeyCreated = true;
  }
  FCacheKeyIdx = idx;
  FCacheKeySectionId = sectionId;
  FCacheKeyName = FKeyList[idx].Name;
  FKeyWrapper.PKeyItem = &FKeyList[idx];
  return idx;
}

bool TrsStorage::KeyExist(WideStringView key) { return FindKey(key, false) >= 0; }

PrsKeyItem TrsStorage::KeyItemAt(int index) {
  if (index < 0 || index >= FKeyList.size()) return nullptr;
  return &FKeyList[index];
}

bool TrsStorage::KeyRange(int& beginIdx, int& endIdx) const {
  beginIdx = FKeyBeginIdx;
  endIdx = FKeyEndIdx;
  return beginIdx >= 0;
}

int TrsStorage::KeyCount() const { return FKeyBeginIdx < 0 ? 0 : FKeyEndIdx - FKeyBeginIdx; }

void TrsStorage::KeyList(TStrings& strings) {
  strings.Clear();
  if (FKeyBeginIdx < 0) return;
  for (int i = FKeyBeginIdx; i < FKeyEndIdx; ++i) strings.Add(FKeyList[i].Name);
}

// ---- Insertion ------------------------------------------------------------------------------

void TrsStorage::OnKeyInserted(int position, int32_t sectionId) {
  if (sectionId == CurrentSectionId()) {
    if (FKeyBeginIdx < 0) {
      FKeyBeginIdx = position;
      FKeyEndIdx = position + 1;
    } else {
      ++FKeyEndIdx;
    }
  } else if (FKeyBeginIdx >= 0 && position <= FKeyBeginIdx) {
    ++FKeyBeginIdx;
    ++FKeyEndIdx;
  }
  if (FCacheKeyIdx >= position) ++FCacheKeyIdx;
  if (FLastKeyRun.SectionId == sectionId) {
    ++FLastKeyRun.EndIdx;
  } else if (FLastKeyRun.SectionId > sectionId) {
    ++FLastKeyRun.BeginIdx;
    ++FLastKeyRun.EndIdx;
  }
}

// Inserts at position, runs DoKeyAdd and returns the new key's index (re-found when a handler
// changed the table), or -1 when a handler removed it. word is rsNameWord(name).
int TrsStorage::InsertKeyAt(int position, int32_t sectionId, WideStringView name, uint64_t word) {
  TrsKeyItem item;
  item.Name.assign(name);
  item.SectionId = sectionId;
  item.NameWord = word;
  rsTables::TInsertion insertion(FKeyList, FKeyCapacity);
  TrsKeyItem* const added = FKeyList.Insert(position, std::move(item));
  insertion.Done();
  OnKeyInserted(position, sectionId);
  const int sizeBefore = FKeyList.size();
  const uint64_t removals = FRemovals;
  const THold hold(*this);
  DoKeyAdd(position);
  if (FKeyList.size() == sizeBefore && &FKeyList[position] == added) return position;
  // A handler changed the table. Records it deleted are not released before this returns, so
  // the new key and name can still be read.
  bool gone = false;
  if (FRemovals != removals) {
    gone = FKeyList.IsHeld(added);
  }
  int b, e;
  KeyRunOf(sectionId, b, e);
  const int idx = NameLowerBound(b, e, gone ? name : WideStringView(added->Name), word);
  if (idx >= e) return -1;
  if (gone) return rsCompareNames(FKeyList[idx].Name, FKeyList[idx].NameWord, name, word) == 0 ? idx : -1;
  return &FKeyList[idx] == added ? idx : -1;
}

void TrsStorage::ReleaseGraveyard() {
  FKeyList.ReleaseHeld();
  FSectionList.ReleaseHeld();
}

int TrsStorage::KeyInsert(WideStringView name) {
  const int32_t sectionId = CurrentSectionId();
  int b, e;
  if (FKeyBeginIdx >= 0) {
    b = FKeyBeginIdx;
    e = FKeyEndIdx;
  } else {
    KeyRunOf(sectionId, b, e);
  }
  const uint64_t word = rsNameWord(name);
  const int idx = InsertKeyAt(NameLowerBound(b, e, name, word), sectionId, name, word);
  if (idx >= 0) FKeyWrapper.PKeyItem = &FKeyList[idx];
  return idx;
}

void TrsStorage::DoKeyAdd(int index) {
  TrsKeyItem& item = FKeyList[index];
  FKeyWrapper.PKeyItem = &item;
  WideString name = item.Name;
  DoNotification(scnKeyAdd, &name);
  if (FOnKeyAdd) FOnKeyAdd(this, name);
}

// ---- Deletion -------------------------------------------------------------------------------

void TrsStorage::DoKeyDeletion(int index) {
  TrsKeyItem& item = FKeyList[index];
  FKeyWrapper.PKeyItem = &item;
  WideString name = item.Name;
  DoNotification(scnKeyDelete, &name);
  if (FOnKeyDeletion) FOnKeyDeletion(this, name);
}

void TrsStorage::OnKeyRemoved(int position, int32_t sectionId) {
  if (FLastKeyRun.SectionId == sectionId) {
    --FLastKeyRun.EndIdx;
  } else if (FLastKeyRun.SectionId > sectionId) {
    --FLastKeyRun.BeginIdx;
    --FLastKeyRun.EndIdx;
  }
  if (FKeyBeginIdx >= 0) {
    if (position < FKeyBeginIdx) {
      --FKeyBeginIdx;
      --FKeyEndIdx;
    } else if (position < FKeyEndIdx) {
      --FKeyEndIdx;
    }
    if (FKeyBeginIdx == FKeyEndIdx) FKeyBeginIdx = FKeyEndIdx = -1;
  }
  if (FCacheKeyIdx == position) {
    FCacheKeyIdx = -1;
  } else if (FCacheKeyIdx > position) {
    --FCacheKeyIdx;
  }
}

void TrsStorage::RemoveKeyEntry(int index) {
  if (FKeyWrapper.PKeyItem == &FKeyList[index]) FKeyWrapper.PKeyItem = nullptr;
  const int32_t sectionId = FKeyList[index].SectionId;
  FKeyList.Erase(index, index + 1, FHoldDepth > 0);
  ++FRemovals;
  OnKeyRemoved(index, sectionId);
  rsTables::AfterRemoval(FKeyList, FKeyCapacity, 1);
}

void TrsStorage::KeyDeleteAt(int index) {
  if (index < 0 || index >= FKeyList.size()) return;
  const int32_t sectionId = FKeyList[index].SectionId;
  const WideString name = FKeyList[index].Name;
  DoKeyDeletion(index);
  if (index >= FKeyList.size() || FKeyList[index].SectionId != sectionId || FKeyList[index].Name != name) {
    // A handler changed the table: find the key again.
    int b, e;
    KeyRunOf(sectionId, b, e);
    const uint64_t word = rsNameWord(name);
    index = NameLowerBound(b, e, name, word);
    if (index >= e || rsCompareNames(FKeyList[index].Name, FKeyList[index].NameWord, name, word) != 0) return;
  }
  RemoveKeyEntry(index);
}

void TrsStorage::KeyDelete(WideStringView key) {
  const int idx = FindKey(key, false);
  if (idx >= 0) KeyDeleteAt(idx);
}

void TrsStorage::KeyRename(WideStringView oldName, WideStringView newName) {
  const WideString oldPath(oldName), newPath(newName);
  const int newIdx = FindKey(newPath, true);
  if (newIdx < 0) return;
  const bool created = FKeyCreated;
  const int oldIdx = FindKey(oldPath, false);
  if (oldIdx < 0 || (oldIdx == newIdx && created)) {
    // A missing key: only the key made for the new name goes again. (When both paths name the
    // same key and it was made just now, the old key was missing too.)
    if (created) KeyDelete(newPath);
    return;
  }
  if (oldIdx == newIdx) return;
  FKeyList[newIdx].Value = FKeyList[oldIdx].Value;
  KeyDeleteAt(oldIdx);
}

// ---- Key cursor -----------------------------------------------------------------------------

namespace {
inline int CursorResult(TrsKeyWrapper& wrapper, TrsBlockTable<TrsKeyItem>& list, int index) {
  if (index >= 0) wrapper.PKeyItem = &list[index];
  return index;
}
}  // namespace

int TrsStorage::KeyFirst() {
  if (!FRootSection.empty()) {
    FKeyIterationsBegin = FKeyBeginIdx;
    FKeyIterationsEnd = FKeyEndIdx;
  } else {
    FKeyIterationsBegin = FKeyList.empty() ? -1 : 0;
    FKeyIterationsEnd = FKeyList.empty() ? -1 : FKeyList.size();
  }
  FKeyIndex = FKeyIterationsBegin < FKeyIterationsEnd ? FKeyIterationsBegin : -1;
  return CursorResult(FKeyWrapper, FKeyList, FKeyIndex);
}

int TrsStorage::KeyLast() {
  KeyFirst();
  FKeyIndex = FKeyIterationsBegin < FKeyIterationsEnd ? FKeyIterationsEnd - 1 : -1;
  return CursorResult(FKeyWrapper, FKeyList, FKeyIndex);
}

int TrsStorage::KeyNext() {
  const int n = FKeyList.size();
  FKeyIndex = (FKeyIndex >= 0 && FKeyIndex + 1 < FKeyIterationsEnd && FKeyIndex + 1 < n) ? FKeyIndex + 1 : -1;
  return CursorResult(FKeyWrapper, FKeyList, FKeyIndex);
}

int TrsStorage::KeyPrior() {
  const int n = FKeyList.size();
  FKeyIndex = (FKeyIndex > FKeyIterationsBegin && FKeyIndex - 1 < n) ? FKeyIndex - 1 : -1;
  return CursorResult(FKeyWrapper, FKeyList, FKeyIndex);
}

// ---- Raw access to options and type codes ---------------------------------------------------

uint16_t TrsStorage::KeyOptions(WideStringView key) {
  const int idx = FindKey(key, false);
  return idx < 0 ? 0 : FKeyList[idx].Value.Options;
}

void TrsStorage::SetKeyOptions(WideStringView key, uint16_t options) {
  const int idx = FindKey(key, false);
  if (idx >= 0) FKeyList[idx].Value.Options = options;
}

int32_t TrsStorage::KeyType(WideStringView key) {
  const int idx = FindKey(key, false);
  return idx < 0 ? -1 : FKeyList[idx].Value.kvType;
}

void TrsStorage::SetKeyType(WideStringView key, int32_t code) {
  if (code < 0 || code > 0xFFFF) return;
  const int idx = FindKey(key, false);
  if (idx >= 0) FKeyList[idx].Value.ChangeType(static_cast<uint16_t>(code));
}
