// TDataModule: a non-visual container of components created from design data, like a form
// without a window.
//
// Example:
//   class TMyData : public TDataModule {
//     VLMX_CLASS(TMyData, TDataModule)
//    public:
//     explicit TMyData(TComponent* owner) : TDataModule(owner) {
//       InitializeDataModule(u"object MyData: TMyData\n  object Dialog: TOpenDialog\n  end\nend\n");
//     }
//   };
//   RegisterClasses<TMyData, TOpenDialog>();
//   TMyData* data = new TMyData(nullptr);
//   bool found = data->FindComponent(u"dialog") != nullptr;  // case ignored
//   bool listed = Screen->DataModuleCount() > 0;
//   Free(data);
//   if (!found || !listed) throw std::logic_error("not as shown");
//
// InitializeDataModule reads the design data as TCustomForm::InitializeForm does (components,
// references, Loaded), then DesignDataRead(), then OnCreate. OnDestroy runs when the data module
// is freed, before its components go. Exceptions leaving OnCreate or OnDestroy go to the
// application's exception handling. A data module is listed in Screen from construction to
// destruction. Destroy it with Free() or through its owner. Single-threaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/components/Component.h"

namespace vlmx {

class TDataModule : public TComponent {
  VLMX_CLASS(TDataModule, TComponent)

 public:
  explicit TDataModule(TComponent* owner);
  ~TDataModule() override;
  static void Publish(TPublished<TDataModule>& p);

  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(const TNotifyEvent& e) { FOnCreate = e; }
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(const TNotifyEvent& e) { FOnDestroy = e; }

  void DoCreate();
  void DoDestroy();
  void BeforeDestruction() override;

  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  TComponent* GetChildOwner() override { return this; }

 protected:
  void InitializeDataModule(WideStringView designText);
  virtual void DesignDataRead() {}

 private:
  TNotifyEvent FOnCreate, FOnDestroy;
  bool FDestroyRun = false;
  bool FOldCreateOrder = false;
  int32_t FWidth = 0, FHeight = 0;
};

}  // namespace vlmx
