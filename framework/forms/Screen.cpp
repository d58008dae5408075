#include "framework/forms/Screen.h"

#include <algorithm>

#include "framework/forms/DataModule.h"
#include "framework/forms/Form.h"
#include "platform/base/Exceptions.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

TComponent* FindScreenRoot(const WideString& name) { return Screen->FindRoot(name); }

template <class T>
void Remove(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

[[noreturn]] void OutOfBounds(int index) {
  throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

}  // namespace

TScreen* const Screen = new TScreen();  // lives as long as the process

TScreen::TScreen() { RegisterFindGlobalComponentProc(&FindScreenRoot); }

TCustomForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) OutOfBounds(index);
  return FForms[static_cast<size_t>(index)];
}

TDataModule* TScreen::DataModules(int index) const {
  if (index < 0 || index >= DataModuleCount()) OutOfBounds(index);
  return FDataModules[static_cast<size_t>(index)];
}

void TScreen::SetDesktopSize(int32_t width, int32_t height) {
  FWidth = width;
  FHeight = height;
}

std::vector<TComponent*> TScreen::Containers() const {
  std::vector<TComponent*> result;
  result.reserve(FForms.size() + FDataModules.size());
  for (auto it = FForms.rbegin(); it != FForms.rend(); ++it) result.push_back(*it);
  for (auto it = FDataModules.rbegin(); it != FDataModules.rend(); ++it) result.push_back(*it);
  return result;
}

TComponent* TScreen::FindRoot(const WideString& name) const {
  if (name.empty()) return nullptr;
  for (TCustomForm* f : FForms)
    if (SameIdent(f->Name(), name)) return f;
  for (TDataModule* d : FDataModules)
    if (SameIdent(d->Name(), name)) return d;
  return nullptr;
}

void TScreen::AddForm(TCustomForm* form) { FForms.push_back(form); }

void TScreen::RemoveForm(TCustomForm* form) {
  Remove(FForms, form);
  if (FActiveForm == form) FActiveForm = nullptr;
}

void TScreen::AddDataModule(TDataModule* dataModule) { FDataModules.push_back(dataModule); }

void TScreen::RemoveDataModule(TDataModule* dataModule) { Remove(FDataModules, dataModule); }

void TScreen::SetActiveForm(TCustomForm* form) {
  if (form == FActiveForm) return;
  TCustomForm* previous = FActiveForm;
  FActiveForm = form;
  if (previous != nullptr) previous->Deactivate();
  if (form != nullptr && FActiveForm == form) form->Activate();
}

}  // namespace vlmx
