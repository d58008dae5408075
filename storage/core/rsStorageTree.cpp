// TrsStorage, the tree: the section table, path resolution, the current section and its runs,
// subtree deletion and the capacity policy of both tables. Keys are in rsStorageKeys.cpp.
#include <algorithm>

#include "storage/core/rsStorage.h"
#include "storage/core/rsTableCapacity.h"

// Construction, destruction and the delivery of notifications are in rsStorageLifecycle.cpp.

// ---- Section lookup and creation ------------------------------------------------------------

// Binary search on (ParentId, Name). The index when found; otherwise -1 and position is where
// the section would be inserted.
int TrsStorage::FindChild(int32_t parentId, WideStringView name, int& position) const {
  const uint64_t word = rsNameWord(name);
  int lo = 0, hi = FSectionList.size();
  if (parentId == CurrentSectionId() && FSectionChildBeginIdx >= 0) {
    // A child of the current section: its run is known. Its last child first, as a document read
    // in name order adds each section after the last one.
    const int last = FSectionChildEndIdx - 1;
    const TrsSectionItem& lastChild = FSectionList[last];
    const int c = rsCompareNames(lastChild.Name, lastChild.NameWord, name, word);
    if (c <= 0) {
      position = c == 0 ? last : FSectionChildEndIdx;
      return c == 0 ? last : -1;
    }
    lo = FSectionChildBeginIdx;
    hi = last;
  }
  position = FSectionList.PartitionPoint(lo, hi, [&](const TrsSectionItem& s) {
    return s.ParentId < parentId || (s.ParentId == parentId && rsCompareNames(s.Name, s.NameWord, name, word) < 0);
  });
  if (position == FSectionList.size()) return -1;
  const TrsSectionItem& s = FSectionList[position];
  return s.ParentId == parentId && rsCompareNames(s.Name, s.NameWord, name, word) == 0 ? position : -1;
}

int TrsStorage::CreateSection(int32_t parentId, WideStringView name, int position) {
  TrsSectionItem item{WideString(name), FSectionMaxId + 1, parentId, rsNameWord(name)};
  rsTables::TInsertion insertion(FSectionList, FSectionCapacity);
  // Room for the new id before the table changes (grown geometrically: ids come one by one).
  const size_t ids = static_cast<size_t>(FSectionMaxId) + 2;
  if (FSectionById.capacity() < ids) FSectionById.reserve(std::max(ids, 2 * FSectionById.capacity()));
  TrsSectionItem* const added = FSectionList.Insert(position, std::move(item));
  insertion.Done();
  ++FSectionMaxId;
  FSectionById.resize(static_cast<size_t>(FSectionMaxId) + 1);
  FSectionById[static_cast<size_t>(FSectionMaxId)] = added;
  OnSectionInserted(position, parentId);
  return position;
}

int TrsStorage::ResolveSection(WideStringView path, bool canCreate, TrsPathStart start) {
  if (path.empty()) return -1;
  int idx = (start == psTop || (start == psAuto && rsIsPathDelimiter(path[0]))) ? -1 : FSectionIdx;
  size_t pos = 0;
  while (pos < path.size() && rsIsPathDelimiter(path[pos])) ++pos;
  if (pos == path.size()) return idx;
  if (canCreate) {
    // An empty inner component designates nothing: create nothing on the way to it either.
    for (size_t i = pos + 1; i < path.size(); ++i) {
      if (rsIsPathDelimiter(path[i]) && rsIsPathDelimiter(path[i - 1])) return -1;
    }
  }
  for (;;) {
    const WideStringView token = rsNextPathTokenView(path, pos);
    const int32_t parentId = idx < 0 ? 0 : FSectionList[idx].Id;
    int position = 0;
    int found = FindChild(parentId, token, position);
    if (found < 0) {
      if (!canCreate || token.empty()) return -1;
      found = CreateSection(parentId, token, position);
    }
    idx = found;
    if (pos + 1 >= path.size()) return idx;  // at the end, or at a separator that ends the path
    ++pos;
  }
}

int TrsStorage::FindSection(WideStringView section, bool canCreate) {
  return ResolveSection(section, canCreate, psAuto);
}

int TrsStorage::SectionIndexOfId(int32_t id, int hint) const {
  if (hint >= 0 && hint < FSectionList.size() && FSectionList[hint].Id == id) return hint;
  const TrsSectionItem* s = SectionById(id);
  return s ? SectionIndexOf(*s) : -1;
}

// The index of a record of the table: a binary search on its (ParentId, Name).
int TrsStorage::SectionIndexOf(const TrsSectionItem& section) const {
  int lo = 0, hi = FSectionList.size();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const TrsSectionItem& s = FSectionList[mid];
    if (&s == &section) return mid;
    const int c = s.ParentId < section.ParentId   ? -1
                  : s.ParentId > section.ParentId ? 1
                                                  : rsCompareNames(s.Name, s.NameWord, section.Name, section.NameWord);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      return -1;  // another record of that name: not in the table
    }
  }
  return -1;
}

// ---- The current section and its runs -------------------------------------------------------

namespace {
// Half-open range of the entries whose key (ParentId or SectionId) equals id.
// Runs are short against the table, so the end is found by galloping from the start.
template <class List, class KeyOf>
void RunOf(const List& list, int32_t id, KeyOf keyOf, int& beginIdx, int& endIdx) {
  int lo = 0, hi = list.size();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (keyOf(list[mid]) < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int lower = lo;
  const int n = list.size() - lower;
  int step = 1;
  while (step < n && keyOf(list[lower + step]) == id) step *= 2;
  lo = lower + step / 2;
  hi = lower + std::min(step, n);
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (keyOf(list[mid]) == id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  beginIdx = lower;
  endIdx = lo;
}

// Number of removed indices [b, e) below x.
inline int RemovedBelow(int x, int b, int e) { return std::clamp(std::min(x, e) - b, 0, e - b); }
}  // namespace

void TrsStorage::KeyRunOf(int32_t sectionId, int& beginIdx, int& endIdx) const {
  RunOf(
      FKeyList, sectionId, [](const TrsKeyItem& k) { return k.SectionId; }, beginIdx, endIdx);
}

void TrsStorage::MakeCurrent(int sectionIdx) {
  FSectionIdx = sectionIdx;
  const int32_t id = CurrentSectionId();
  int b, e;
  RunOf(
      FSectionList, id, [](const TrsSectionItem& s) { return s.ParentId; }, b, e);
  FSectionChildBeginIdx = b < e ? b : -1;
  FSectionChildEndIdx = b < e ? e : -1;
  KeyRunOf(id, b, e);
  FKeyBeginIdx = b < e ? b : -1;
  FKeyEndIdx = b < e ? e : -1;
  InvalidateSectionCache();
}

void TrsStorage::OnSectionInserted(int position, int32_t parentId) {
  if (FSectionIdx >= position) ++FSectionIdx;
  if (parentId == CurrentSectionId()) {
    if (FSectionChildBeginIdx < 0) {
      FSectionChildBeginIdx = position;
      FSectionChildEndIdx = position + 1;
    } else {
      ++FSectionChildEndIdx;
    }
  } else if (FSectionChildBeginIdx >= 0 && position <= FSectionChildBeginIdx) {
    ++FSectionChildBeginIdx;
    ++FSectionChildEndIdx;
  }
  if (FCacheSectionIdx >= position) ++FCacheSectionIdx;
}

void TrsStorage::OnSectionsRemoved(int beginIdx, int endIdx) {
  InvalidateSectionCache();
  if (FSectionIdx >= beginIdx && FSectionIdx < endIdx) {
    // The current section (or an ancestor) went: the top level becomes current.
    FCurrentDeleted = true;
    if (!FRootSection.empty()) FRootSection.clear();
    MakeCurrent(-1);
    return;
  }
  if (FSectionIdx >= endIdx) FSectionIdx -= endIdx - beginIdx;
  if (FSectionChildBeginIdx >= 0) {
    const int b = FSectionChildBeginIdx - RemovedBelow(FSectionChildBeginIdx, beginIdx, endIdx);
    const int e = FSectionChildEndIdx - RemovedBelow(FSectionChildEndIdx, beginIdx, endIdx);
    FSectionChildBeginIdx = b < e ? b : -1;
    FSectionChildEndIdx = b < e ? e : -1;
  }
}

void TrsStorage::OnSectionTableEmptied() {
  FSectionMaxId = 0;
  std::vector<TrsSectionItem*>().swap(FSectionById);
  if (!FRootSection.empty()) {
    FRootSection.clear();
    FCurrentDeleted = true;  // the text changed: SectionDelete tells the clients
  }
  MakeCurrent(-1);
}

// ---- Root section ---------------------------------------------------------------------------

void TrsStorage::SetRootSection(WideStringView value) {
  WideString text(value);
  const int idx = text.empty() ? -1 : ResolveSection(text, true, psTop);
  FRootSection = text;
  MakeCurrent(idx < 0 ? -1 : idx);
  DoNotification(scnRootSectionChanged, &text);
}

bool TrsStorage::ChangeDownRootSection(WideStringView section) {
  const int idx = ResolveSection(section, false, psCurrent);
  if (idx < 0) return false;
  // Appended in place (a walk down a deep tree must not copy the path at every level), unless
  // section is RootSection's own text.
  const WideChar* const own = FRootSection.data();
  if (section.data() >= own && section.data() <= own + FRootSection.size()) {
    const WideString copy(section);
    if (!FRootSection.empty()) FRootSection += u'\\';
    FRootSection += copy;
  } else {
    if (!FRootSection.empty()) FRootSection += u'\\';
    FRootSection += section;
  }
  MakeCurrent(idx);
  return true;
}

bool TrsStorage::ChangeUpRootSection() {
  if (FSectionIdx < 0) return false;
  const TrsSectionItem* parent = SectionById(FSectionList[FSectionIdx].ParentId);
  const int parentIdx = parent ? SectionIndexOf(*parent) : -1;
  if (parentIdx < 0) {
    FRootSection.clear();
  } else {
    const size_t cut = FRootSection.find_last_of(u"\\/");
    FRootSection.erase(cut == WideString::npos ? 0 : cut);
  }
  MakeCurrent(parentIdx);
  return true;
}

// ---- Section operations ---------------------------------------------------------------------

bool TrsStorage::SectionAdd(WideStringView section) {
  const int idx = ResolveSection(section, true, psAuto);
  if (idx < 0) return false;
  if (!NotificationWanted(scnSectionAdd)) return true;
  WideString fullName = SectionFullNameOf(idx);
  DoNotification(scnSectionAdd, &fullName);
  return true;
}

bool TrsStorage::SectionExist(WideStringView section) { return ResolveSection(section, false, psAuto) >= 0; }

void TrsStorage::SectionDelete(WideStringView section) {
  const int idx = ResolveSection(section, false, psAuto);
  if (idx < 0) return;
  WideString fullName = SectionFullNameOf(idx);
  const int32_t id = FSectionList[idx].Id;
  FCurrentDeleted = false;
  DeleteSectionContent(id);
  const int own = SectionIndexOfId(id, idx);
  if (own >= 0) RemoveSectionEntries(own, own + 1);
  if (FCurrentDeleted) {
    FCurrentDeleted = false;
    WideString empty;
    DoNotification(scnRootSectionChanged, &empty);
  }
  DoNotification(scnSectionDelete, &fullName);
}

void TrsStorage::SectionClear(WideStringView section) {
  // A path that designates no section (an empty inner component) clears nothing, rather than
  // the top level that writing it to RootSection would make current.
  const bool topLevel = std::all_of(section.begin(), section.end(), rsIsPathDelimiter);
  if (!topLevel && ResolveSection(section, true, psTop) < 0) return;
  WideString previous = FRootSection;
  SetRootSection(section);
  try {
    Clear();
  } catch (...) {
    SetRootSection(previous);
    throw;
  }
  SetRootSection(previous);
}

void TrsStorage::SectionList(TStrings& strings) {
  strings.Clear();
  if (FSectionChildBeginIdx < 0) return;
  for (int i = FSectionChildBeginIdx; i < FSectionChildEndIdx; ++i) strings.Add(FSectionList[i].Name);
}

int TrsStorage::SectionCount() const {
  return FSectionChildBeginIdx < 0 ? 0 : FSectionChildEndIdx - FSectionChildBeginIdx;
}

WideString TrsStorage::SectionName() const {
  return FSectionIdx < 0 ? WideString() : FSectionList[FSectionIdx].Name;
}

void TrsStorage::Clear() {
  struct Resume {
    TrsStorage* Self;
    ~Resume() { Self->ResumeNotifications(); }
  };
  SuspendNotifications();
  {
    Resume resume{this};
    DeleteSectionContent(CurrentSectionId());
    int32_t maxId = 0;
    for (const TrsSectionItem& s : FSectionList) maxId = std::max(maxId, s.Id);
    FSectionMaxId = maxId;
    if (FSectionList.empty()) {
      std::vector<TrsSectionItem*>().swap(FSectionById);
    } else {
      FSectionById.resize(static_cast<size_t>(maxId) + 1);
    }
  }
  WideString fullName = SectionFullNameOf(FSectionIdx);
  DoNotification(scnSectionClear, &fullName);
}

// ---- Deletion -------------------------------------------------------------------------------
// The content of a section goes in this order: each child, from the last to the first, loses its
// own content by the same rule; then the child entries go; then the section's keys, ascending.
// Handlers run during the deletion; every step re-finds its entries by id, so a handler that
// reads the tree sees it consistent.

void TrsStorage::DeleteSectionContent(int32_t sectionId) {
  struct Frame {
    int32_t Id;
    std::vector<int32_t> Children;  // ids in table order; taken from the back
  };
  auto childrenOf = [this](int32_t id) {
    int b, e;
    RunOf(
        FSectionList, id, [](const TrsSectionItem& s) { return s.ParentId; }, b, e);
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(e - b));
    for (int i = b; i < e; ++i) ids.push_back(FSectionList[i].Id);
    return ids;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{sectionId, childrenOf(sectionId)});
  while (!stack.empty()) {
    if (!stack.back().Children.empty()) {
      const int32_t child = stack.back().Children.back();
      stack.back().Children.pop_back();
      stack.push_back(Frame{child, childrenOf(child)});
      continue;
    }
    const int32_t id = stack.back().Id;
    stack.pop_back();
    int b, e;
    RunOf(
        FSectionList, id, [](const TrsSectionItem& s) { return s.ParentId; }, b, e);
    RemoveSectionEntries(b, e);
    DeleteSectionKeys(id);
  }
}

void TrsStorage::DeleteSectionKeys(int32_t sectionId) {
  for (;;) {
    int b, e;
    KeyRunOf(sectionId, b, e);
    if (b == e) return;
    KeyDeleteAt(b);
  }
}

void TrsStorage::RemoveSectionEntries(int beginIdx, int endIdx) {
  if (beginIdx >= endIdx) return;
  for (int i = beginIdx; i < endIdx; ++i) FSectionById[static_cast<size_t>(FSectionList[i].Id)] = nullptr;
  FSectionList.Erase(beginIdx, endIdx, FHoldDepth > 0);
  FRemovals += static_cast<uint64_t>(endIdx - beginIdx);
  OnSectionsRemoved(beginIdx, endIdx);
  rsTables::AfterRemoval(FSectionList, FSectionCapacity, endIdx - beginIdx);
  if (FSectionList.empty()) OnSectionTableEmptied();
}

void TrsStorage::ReleaseTree() {
  for (int i = 0; i < FKeyList.size(); ++i) DoKeyDeletion(i);
  FRemovals += static_cast<uint64_t>(FKeyList.size() + FSectionList.size());
  FKeyList.Erase(0, FKeyList.size(), FHoldDepth > 0);
  FKeyList.Clear();
  FKeyCapacity = 0;
  FKeyWrapper.PKeyItem = nullptr;
  FCacheKeyIdx = -1;
  FLastKeyRun.Valid = false;
  FKeyIndex = FKeyIterationsBegin = FKeyIterationsEnd = -1;
  FSectionList.Erase(0, FSectionList.size(), FHoldDepth > 0);
  FSectionList.Clear();
  std::vector<TrsSectionItem*>().swap(FSectionById);
  FSectionCapacity = 0;
  FSectionMaxId = 0;
  FRootSection.clear();
  FCurrentDeleted = false;
  MakeCurrent(-1);
}

// ---- Section cursor and names ---------------------------------------------------------------

int TrsStorage::SetSectionCursor(int index) {
  FSectionIndex = index;
  FSectionWrapper.FSectionIndex = index;
  return index;
}

int TrsStorage::SectionFirst() { return SetSectionCursor(FSectionList.empty() ? -1 : 0); }

int TrsStorage::SectionLast() { return SetSectionCursor(FSectionList.size() - 1); }

int TrsStorage::SectionNext() {
  const int n = FSectionList.size();
  return SetSectionCursor(FSectionIndex >= 0 && FSectionIndex + 1 < n ? FSectionIndex + 1 : -1);
}

int TrsStorage::SectionPrior() {
  const int n = FSectionList.size();
  return SetSectionCursor(FSectionIndex > 0 && FSectionIndex <= n ? FSectionIndex - 1 : -1);
}

PrsSectionItem TrsStorage::SectionItemAt(int index) {
  if (index < 0 || index >= FSectionList.size()) return nullptr;
  return &FSectionList[index];
}

bool TrsStorage::SectionRange(int& beginIdx, int& endIdx) const {
  beginIdx = FSectionChildBeginIdx;
  endIdx = FSectionChildEndIdx;
  return beginIdx >= 0;
}

WideString TrsStorage::SectionFullNameOf(int index) const {
  if (index < 0 || index >= FSectionList.size()) return WideString();
  // The names from the section up to the top, written from the end of the text.
  size_t length = 0;
  for (const TrsSectionItem* s = &FSectionList[index]; s; s = SectionById(s->ParentId))
    length += s->Name.size() + 1;
  WideString result(length - 1, u'\\');
  size_t end = result.size();
  for (const TrsSectionItem* s = &FSectionList[index]; s; s = SectionById(s->ParentId)) {
    end -= s->Name.size();
    std::copy(s->Name.begin(), s->Name.end(), result.begin() + static_cast<std::ptrdiff_t>(end));
    if (end > 0) --end;
  }
  return result;
}

int TrsStorage::SectionLevelOf(int index) const {
  if (index < 0 || index >= FSectionList.size()) return 0;
  int level = 0;
  for (const TrsSectionItem* s = &FSectionList[index]; s; s = SectionById(s->ParentId)) ++level;
  return level;
}

// ---- TrsSectionWrapper ----------------------------------------------------------------------

PrsSectionItem TrsSectionWrapper::PSectionItem() const {
  return FStorage ? FStorage->SectionItemAt(FSectionIndex) : nullptr;
}
WideString TrsSectionWrapper::Name() const {
  const PrsSectionItem s = PSectionItem();
  return s ? s->Name : WideString();
}
int32_t TrsSectionWrapper::Id() const {
  const PrsSectionItem s = PSectionItem();
  return s ? s->Id : 0;
}
int32_t TrsSectionWrapper::ParentId() const {
  const PrsSectionItem s = PSectionItem();
  return s ? s->ParentId : 0;
}
WideString TrsSectionWrapper::FullName() const {
  return FStorage ? FStorage->SectionFullNameOf(FSectionIndex) : WideString();
}
int TrsSectionWrapper::Level() const { return FStorage ? FStorage->SectionLevelOf(FSectionIndex) : 0; }
