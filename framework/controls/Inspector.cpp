/*
 * Keeps the inspector's row list and the back pointer FInspector of its items in step: adding or
 * removing a row changes both. Rows arrive through SetParentComponent of the item and leave by
 * RemoveItem, which the item's destructor also calls.
 */
#include "framework/controls/Inspector.h"

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/locale/Format.h"

namespace vlmx {

TNextInspector::~TNextInspector() {
  // Items can outlive the inspector; with a stale FInspector their destructors would call
  // RemoveItem on a destroyed object.
  for (TNxPropertyItem* item : FItems) item->FInspector = nullptr;
  FItems.clear();
}

TNxPropertyItem* TNextInspector::Items(int index) const {
  if (index < 0 || index >= ItemCount())
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FItems[static_cast<size_t>(index)];
}

void TNextInspector::AddItem(TNxPropertyItem* item) {
  if (item == nullptr || item->FInspector == this) return;
  // Leaving the old inspector first keeps an item from being listed in two.
  if (item->FInspector != nullptr) item->FInspector->RemoveItem(item);
  FItems.push_back(item);
  item->FInspector = this;
}

void TNextInspector::RemoveItem(TNxPropertyItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FInspector = nullptr;
}

void TNextInspector::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  TWinControl::GetChildren(proc, root);
  for (TNxPropertyItem* item : FItems)
    if (item->Owner() == root) proc(item);
}

}  // namespace vlmx
