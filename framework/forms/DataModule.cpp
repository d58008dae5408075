#include "framework/forms/DataModule.h"

#include "framework/components/FormText.h"
#include "framework/forms/Application.h"
#include "framework/forms/Screen.h"

namespace vlmx {

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) { Screen->AddDataModule(this); }

TDataModule::~TDataModule() {
  Destroying();
  DestroyComponents();
  Screen->RemoveDataModule(this);
}

void TDataModule::Publish(TPublished<TDataModule>& p) {
  p.Property(u"OldCreateOrder", &TDataModule::FOldCreateOrder).Default(false);
  p.Property(u"Width", &TDataModule::FWidth).Default(0);
  p.Property(u"Height", &TDataModule::FHeight).Default(0);
  p.Property(u"OnCreate", &TDataModule::OnCreate, &TDataModule::SetOnCreate);
  p.Property(u"OnDestroy", &TDataModule::OnDestroy, &TDataModule::SetOnDestroy);
}

void TDataModule::InitializeDataModule(WideStringView designText) {
  ReadComponentFromText(this, designText);
  DesignDataRead();
  DoCreate();
}

void TDataModule::DoCreate() { CallEventHandled(FOnCreate, this); }

void TDataModule::DoDestroy() {
  if (FDestroyRun) return;
  FDestroyRun = true;
  CallEventHandled(FOnDestroy, this);
}

void TDataModule::BeforeDestruction() {
  Destroying();
  DoDestroy();
}

void TDataModule::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (!c->HasParent()) proc(c);
  }
}

}  // namespace vlmx
