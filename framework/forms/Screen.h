// Screen: the list of the open forms and data modules, the active form and the desktop size.
//
// Example:
//   TComponent owner(nullptr);
//   auto* form = new TForm(&owner);
//   form->SetCaption(u"Settings");
//   std::vector<WideString> captions;
//   for (int i = 0; i < Screen->FormCount(); ++i) captions.push_back(Screen->Forms(i)->Caption());
//   if (std::find(captions.begin(), captions.end(), u"Settings") == captions.end())
//     throw std::logic_error("not listed");
//
// Forms and data modules enter the lists in creation order when they are constructed and leave
// them when they are destroyed. Screen also lets the component stream find other roots: a
// reference "Form2.Button1" or "DataModule1" names a form or data module of these lists (case
// ignored). The object lives for the whole process and is never freed. Single-threaded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

class TComponent;
class TCustomForm;
class TDataModule;

class TScreen {
 public:
  TScreen();
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;

  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* Forms(int index) const;  // EListError outside the list
  int DataModuleCount() const { return static_cast<int>(FDataModules.size()); }
  TDataModule* DataModules(int index) const;  // EListError outside the list
  TCustomForm* ActiveForm() const { return FActiveForm; }

  // The desktop's size in pixels, which forms centre themselves on (1920 by 1080 by default).
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetDesktopSize(int32_t width, int32_t height);

  // The forms from the last to the first, then the data modules from the last to the first:
  // the containers a design-time component search looks into after its own owner.
  std::vector<TComponent*> Containers() const;

  // The form or data module of that name (case ignored; forms first), or nullptr.
  TComponent* FindRoot(const WideString& name) const;

 private:
  friend class TCustomForm;
  friend class TDataModule;
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void AddDataModule(TDataModule* dataModule);
  void RemoveDataModule(TDataModule* dataModule);
  // Deactivates the active form (OnDeactivate), then activates form (OnActivate).
  void SetActiveForm(TCustomForm* form);

  std::vector<TCustomForm*> FForms;
  std::vector<TDataModule*> FDataModules;
  TCustomForm* FActiveForm = nullptr;
  int32_t FWidth = 1920;
  int32_t FHeight = 1080;
};

extern TScreen* const Screen;

}  // namespace vlmx
