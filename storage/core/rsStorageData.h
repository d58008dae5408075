// TrsStorageData: the base of every storage back end (file, XML, registry). It serves one or more
// storages; each load or save first makes its storage the current one, then the back end's DoLoad
// or DoSave reads or writes the medium for that storage.
//
// Example:
//   class TMemoryData : public TrsStorageData {  // a back end
//    public:
//     using TrsStorageData::TrsStorageData;
//     std::vector<WideString> Medium;  // "\a\k=v" a key
//
//    protected:
//     void DoLoad() override {
//       for (const WideString& line : Medium) {
//         const size_t eq = line.find(u'=');
//         Storage()->WriteString(line.substr(0, eq), line.substr(eq + 1));
//       }
//     }
//     void DoSave() override {
//       Medium.clear();
//       ProgressItemCount = Storage()->TotalKeyCount();
//       for (int i = 0; i < Storage()->TotalKeyCount(); ++i) {
//         Storage()->KeyWrapper().PKeyItem = Storage()->KeyItemAt(i);
//         Medium.push_back(Storage()->KeyWrapper().FullName() + u"=" + Storage()->KeyWrapper().AsString());
//         ++ProgressItemCurrent;
//         DoProgress();
//       }
//     }
//   };
//   TComponent owner(nullptr);
//   auto* data = new TMemoryData(&owner);
//   auto* storage = new TrsStorage(&owner);
//   storage->SetStorageData(data);
//   storage->WriteString(u"\\a\\k", u"v");
//   storage->Save();  // data->Medium: u"\a\k=v"
//   storage->Load();  // the same tree again
//   if (data->Medium != std::vector<WideString>{u"\\a\\k=v"} || storage->ReadString(u"\\a\\k", u"") != u"v")
//     throw std::logic_error("not as shown");
//
// LoadStorage and SaveStorage frame the back end's work: the data's OnBeforeLoad/OnBeforeSave,
// the progress reset, DoLoad/DoSave with the top level current, then, also when DoLoad or DoSave
// raised, RootSection is emptied (load) or restored (save) and OnAfterLoad/OnAfterSave fire before
// the failure goes on to the caller. A back end sees the whole tree with the top level current.
//
// Ownership: the listed storages are not owned (free notifications keep the list true). Destroy a
// storage data through Free() or its owner: storages that are closed on the way (being destroyed
// themselves, with save-on-close) then still save through the full back end. Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/components/Component.h"
#include "framework/rtti/Object.h"

namespace vlmx {

class TrsStorage;

// OnProgress: the sender (the data component) and the percentage done, 0 to 100.
using TrsStorageDataProgressEvent = std::function<void(TObject* sender, int32_t percent)>;

class TrsStorageData : public TComponent {
  VLMX_CLASS(TrsStorageData, TComponent)

 public:
  // In design mode links itself to the last storage (owner, open forms, data modules) that has no
  // storage data.
  explicit TrsStorageData(TComponent* owner);
  ~TrsStorageData() override;
  // Outside design mode removes every listed storage, the last first (RemoveStorage).
  void BeforeDestruction() override;

  static void Publish(TPublished<TrsStorageData>& p);

  // The current storage, or none.
  TrsStorage* Storage() const;
  // Adds the storage to the list when missing (with a free notification) and makes it current;
  // none makes no storage current.
  void SetCurrentStorage(TrsStorage* storage);
  // If listed: when the storage is still linked to this data it first closes if it is being
  // destroyed itself (so it saves under save-on-close), then its link is dropped; it leaves the
  // list in every case.
  void RemoveStorage(TrsStorage* storage);
  // The storages made current on this data, in the order they first were.
  int StorageCount() const { return static_cast<int>(FStorageList.size()); }
  TrsStorage* Storages(int index) const;  // none outside the list

  // The data's OnBeforeLoad; with a current storage: progress reset, DoLoad, then in every case
  // an empty RootSection on that storage and OnAfterLoad.
  void LoadStorage();
  // The data's OnBeforeSave; with a current storage: its RootSection text remembered and
  // emptied, progress reset, DoSave, then in every case the text written back and OnAfterSave.
  void SaveStorage();

  const TNotifyEvent& OnBeforeLoad() const { return FOnBeforeLoad; }
  void SetOnBeforeLoad(TNotifyEvent handler) { FOnBeforeLoad = std::move(handler); }
  const TNotifyEvent& OnAfterLoad() const { return FOnAfterLoad; }
  void SetOnAfterLoad(TNotifyEvent handler) { FOnAfterLoad = std::move(handler); }
  const TNotifyEvent& OnBeforeSave() const { return FOnBeforeSave; }
  void SetOnBeforeSave(TNotifyEvent handler) { FOnBeforeSave = std::move(handler); }
  const TNotifyEvent& OnAfterSave() const { return FOnAfterSave; }
  void SetOnAfterSave(TNotifyEvent handler) { FOnAfterSave = std::move(handler); }
  const TrsStorageDataProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TrsStorageDataProgressEvent handler) { FOnProgress = std::move(handler); }

  void Notification(TComponent* component, TOperation operation) override;

 protected:
  // With OnProgress assigned and ProgressItemCount positive: Percent = ProgressItemCurrent * 100
  // div ProgressItemCount, reported when greater than the last reported one. Back ends call it
  // after advancing ProgressItemCurrent.
  virtual void DoProgress();
  // Read the medium into Storage() / write Storage() to the medium. Nothing in the base.
  virtual void DoLoad() {}
  virtual void DoSave() {}

  int32_t ProgressItemCount = 0;
  int32_t ProgressItemCurrent = 0;

 private:
  void RemoveStorages();
  void ForgetStorage(TrsStorage* storage);  // out of the list, current index kept in step

  std::vector<TrsStorage*> FStorageList;
  int32_t FCurrentStorageIdx = -1;
  int32_t FPreviousPercent = -1;
  bool FStoragesRemoved = false;
  TNotifyEvent FOnBeforeLoad;
  TNotifyEvent FOnAfterLoad;
  TNotifyEvent FOnBeforeSave;
  TNotifyEvent FOnAfterSave;
  TrsStorageDataProgressEvent FOnProgress;
};

}  // namespace vlmx
