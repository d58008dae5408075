// TCollection and TCollectionItem: an owned, ordered list of items of one item class whose
// published properties are streamed as a collection value (`Items = < item ... end >`).
//
// Example:
//   class TColumn : public TCollectionItem {
//     VLMX_CLASS(TColumn, TCollectionItem)
//    public:
//     explicit TColumn(TCollection* c) : TCollectionItem(c) {}
//     static void Publish(TPublished<TColumn>& p) { p.Property(u"Caption", &TColumn::FCaption); }
//     WideString FCaption;
//   };
//   TCollection columns(TColumn::StaticClassInfo());  // an owner may be given as well
//   auto* c = static_cast<TColumn*>(columns.Add());
//   c->FCaption = u"Name";
//   new TColumn(&columns);  // joins at the end
//   if (columns.Count() != 2 || static_cast<TColumn*>(columns.Items(0))->FCaption != u"Name")
//     throw std::logic_error("not as shown");
//
// The collection owns its items: Delete, Clear and the destructor free them. An item created
// with `new TItem(collection)` joins the collection at the end; Add and Insert also send
// Notify(item, cnAdded) once the item is fully constructed. Update(item) runs after a change
// unless inside BeginUpdate/EndUpdate, which runs Update(nullptr) at its end. Single-threaded.
#pragma once

#include <vector>

#include "framework/rtti/ClassInfo.h"
#include "framework/rtti/Object.h"

namespace vlmx {

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };
using enum TCollectionNotification;

class TCollectionItem : public TPersistent {
  VLMX_CLASS(TCollectionItem, TPersistent)

 public:
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  void SetCollection(TCollection* collection);  // moves the item to the end of another one
  int Index() const;                            // -1 outside a collection
  void SetIndex(int index);
  int ID() const { return FID; }
  virtual WideString DisplayName() const { return ClassName(); }

  TPersistent* GetOwner() const override;
  WideString GetNamePath() const override;  // "<collection's path>[index]"

 protected:
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
  VLMX_CLASS(TCollection, TPersistent)

 public:
  // REQUIRES: itemClass describes a TCollectionItem class constructible from TCollection*.
  explicit TCollection(const TClassInfo& itemClass, TPersistent* owner = nullptr);
  ~TCollection() override;

  const TClassInfo& ItemClass() const { return *FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int index) const;  // EListError "List index out of bounds (%d)"
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // From another collection: Clear, then one added item per source item, each Assign'ed from
  // its source item (items must support Assign).
  void Assign(const TPersistent* source) override;
  TPersistent* GetOwner() const override { return FOwner; }
  WideString GetNamePath() const override;
  // The name of the property of the owner that holds this collection; for paths in messages.
  void SetPropName(WideString name) { FPropName = std::move(name); }

 protected:
  virtual void Update(TCollectionItem* /*item*/) {}
  virtual void Notify(TCollectionItem* /*item*/, TCollectionNotification /*action*/) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  const TClassInfo* FItemClass;
  TPersistent* FOwner;
  WideString FPropName;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

}  // namespace vlmx
