/*
 * Keeps an ordered list of owned items and the link from each item back to its list. Joining and
 * leaving go through InsertItem and RemoveItem, which change the list and the back link together;
 * an item's destructor calls RemoveItem, so freeing an item is enough to unlist it. Changes are
 * reported through Changed, which calls the virtual Update only while the update count is zero.
 * Bulk operations raise that count first and lower it on both the normal and the exception path,
 * so they end in a single Update(nullptr).
 */
#include "framework/components/Collection.h"

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/locale/Format.h"

namespace vlmx {

// ---------------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection != nullptr) FCollection->RemoveItem(this);
}

// Leaves the old collection before joining the new one, as an item has room for one back link. The
// move also gives the item a new ID, from the new collection's counter.
void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == FCollection) return;
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (collection != nullptr) collection->InsertItem(this);
}

// Found by a linear search at each call, so no stored position has to be kept right when other
// items move.
int TCollectionItem::Index() const {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  const int current = Index();
  if (current < 0 || index < 0 || index == current) return;
  auto& items = FCollection->FItems;
  // An index past the end means the last place. The index is the item's final position, counted
  // after its removal: moving A to 2 in A, B, C gives B, C, A.
  index = std::min(index, static_cast<int>(items.size()) - 1);
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed(true);
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

WideString TCollectionItem::GetNamePath() const {
  if (FCollection == nullptr) return ClassName();
  return FCollection->GetNamePath() + u"[" + IntToStr(Index()) + u"]";
}

void TCollectionItem::Changed(bool allItems) {
  if (FCollection != nullptr && FCollection->FUpdateCount == 0)
    FCollection->Update(allItems ? nullptr : this);
}

// ---------------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(const TClassInfo& itemClass, TPersistent* owner)
    : FItemClass(&itemClass), FOwner(owner) {}

// The loop ends because each freed item takes itself out of FItems. No cnDeleting is sent on this
// path, unlike in Delete and Clear.
TCollection::~TCollection() {
  FUpdateCount = 1;  // no Update calls while going
  while (!FItems.empty()) Free(FItems.back());
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FItems[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = FItemClass->CreateItem(this);
  // Covers an item class whose constructor did not join the collection it was given.
  if (item->FCollection != this) item->SetCollection(this);
  Notify(item, cnAdded);
  Changed();
  return item;
}

// The item is appended and announced first, then moved, so Notify sees it at the end of the list.
// A negative index leaves it there.
TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  // A bad index throws here, before any notification is sent.
  TCollectionItem* item = Items(index);
  Notify(item, cnDeleting);
  Free(item);  // leaves the list and runs Changed()
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  try {
    while (!FItems.empty()) {
      Notify(FItems.back(), cnDeleting);
      // Freeing from the back spares the vector from shifting the remaining items.
      Free(FItems.back());
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// IDs come from a counter that only grows, so deleting an item does not pass its ID on to a later
// one.
TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == id) return item;
  return nullptr;
}

// With nested calls only the outermost one reaches zero and runs Update.
void TCollection::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCollection*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Without this test, Clear would empty the source before it was copied.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->FItems) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// An owner path of Form1.Grid and the property name Columns give Form1.Grid.Columns, to which an
// item adds its index, as in [2].
WideString TCollection::GetNamePath() const {
  if (FOwner == nullptr || FPropName.empty()) return ClassName();
  const WideString ownerPath = FOwner->GetNamePath();
  return ownerPath.empty() ? FPropName : ownerPath + u"." + FPropName;
}

void TCollection::InsertItem(TCollectionItem* item) {
  FItems.push_back(item);
  item->FCollection = this;
  item->FID = FNextID++;
}

// The back link is cleared before Changed runs, so an Update handler finds the item already
// detached.
void TCollection::RemoveItem(TCollectionItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(it);
  item->FCollection = nullptr;
  Changed();
}

}  // namespace vlmx
