// Edit controls of the inspector pack: combo box, button edit and check box. Stand-ins: their
// published state is all there is.
//
//   TNxComboBox   Text (any text); Items (the choices) and ItemIndex (default -1): assigning an
//                 ItemIndex that addresses a choice sets Text to it (while read from design
//                 data it only stores the number); ReadOnly stops typing and pasting
//   TNxButtonEdit Text and the caption of its button
//   TNxCheckBox   Checked (False/True) and Caption
//
// Single-threaded.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/components/StringList.h"
#include "framework/forms/Controls.h"

namespace vlmx {

class TNxComboBox : public TWinControl {
  VLMX_CLASS(TNxComboBox, TWinControl)

 public:
  explicit TNxComboBox(TComponent* owner);
  static void Publish(TPublished<TNxComboBox>& p);

  const WideString& Text() const { return FText; }
  void SetText(const WideString& v) { FText = v; }
  TStrings* Items() const { return FItems.get(); }
  void SetItems(TStrings* v);  // copies the lines; nil empties
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  int32_t DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int32_t v) { FDropDownCount = v; }

 private:
  WideString FText;
  std::unique_ptr<TStringList> FItems;
  int32_t FItemIndex = -1;
  bool FReadOnly = false;
  int32_t FDropDownCount = 8;
};

class TNxButtonEdit : public TWinControl {
  VLMX_CLASS(TNxButtonEdit, TWinControl)

 public:
  explicit TNxButtonEdit(TComponent* owner) : TWinControl(owner) {}
  static void Publish(TPublished<TNxButtonEdit>& p);

  const WideString& Text() const { return FText; }
  void SetText(const WideString& v) { FText = v; }
  const WideString& ButtonCaption() const { return FButtonCaption; }
  void SetButtonCaption(const WideString& v) { FButtonCaption = v; }

 private:
  WideString FText;
  WideString FButtonCaption;
};

class TNxCheckBox : public TWinControl {
  VLMX_CLASS(TNxCheckBox, TWinControl)

 public:
  explicit TNxCheckBox(TComponent* owner) : TWinControl(owner) {}
  static void Publish(TPublished<TNxCheckBox>& p);

  const WideString& Caption() const { return FCaption; }
  void SetCaption(const WideString& v) { FCaption = v; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v) { FChecked = v; }

 private:
  WideString FCaption;
  bool FChecked = false;
};

}  // namespace vlmx
