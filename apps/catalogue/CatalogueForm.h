// TCatalogueForm: a plain form holding the settings catalogue and the template path list memo
// `setlist` (the 61 paths, one per line), as both programs' forms hold them. For tests and for
// anything that needs the catalogue without a program's form.
//
//   std::unique_ptr<TCatalogueForm, ...> form(new TCatalogueForm(nullptr));
//   form->Find<TNxTrackBarItem>(u"jpegquality")->Value();    // "75"
//
// The form is named "CatalogueForm" (another one alive at the same time gets a numbered name).
#pragma once

#include "framework/controls/StdControls.h"
#include "framework/forms/Form.h"

namespace vlmx {

class TCatalogueForm : public TForm {
  VLMX_CLASS(TCatalogueForm, TForm)

 public:
  explicit TCatalogueForm(TComponent* owner);

  TMemo* setlist() const { return FSetList; }
  // The form's design data: the catalogue fragment and the setlist memo.
  static WideString DesignText();

 protected:
  void DesignDataRead() override;

 private:
  TMemo* FSetList = nullptr;
};

}  // namespace vlmx
