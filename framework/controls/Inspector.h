// The property inspector and its items: stand-ins for the inspector pack that holds the
// settings of the image converter. Nothing is drawn; the items are their published values.
//
//   object NextInspector1: TNextInspector
//     object NxTextItem1: TNxTextItem             a group header (no ParentItem)
//       Caption = 'Image Settings'
//       ReadOnly = True
//     end
//     object jpegquality: TNxTrackBarItem          nested in the inspector's design data,
//       Caption = 'JPEG / PNG Quality (%)'        owned by the form, one row of the inspector
//       ParentItem = NxTextItem1
//       Min = 10
//       Position = 75
//     end
//   end
//
// Every item publishes Value, its value text (a wide string), with the rules of its kind:
//   TNxTextItem       any text, stored as is (TNxComboBoxItem, TNxFontNameItem and TNxColorItem
//                     are text items too)
//   TNxComboBoxItem   Value as a text item; ItemIndex (default -1) stores the number and, when it
//                     addresses one of Lines (the choices), sets Value to that choice; Value never
//                     changes ItemIndex. While the item is read from design data (csLoading)
//                     ItemIndex only stores the number: the designed Value is kept whatever the
//                     order of the two in the text.
//   TNxFontNameItem   a combo box item whose choices are font names
//   TNxColorItem      a text item holding a colour text such as "#000000"; nothing is checked
//   TNxTrackBarItem   Value gives Position in decimal; a text given is converted to a 32-bit
//                     integer ("'%s' is not a valid integer value" otherwise) and assigned to
//                     Position, which is clamped: below Min gives Min, above Max gives Max
//                     (Min 0 and Max 100 by default; changing Min or Max leaves Position as it
//                     is); the integer text follows the platform's StrToInt ('$' hexadecimal too)
//   TNxCheckBoxItem   State (cbUnchecked, cbChecked, cbGrayed) and Value are two views of one
//                     value: "false", "true", "grayed"; assigning "true" checks, "grayed" grays,
//                     any other text unchecks (exact, case-sensitive comparison)
//
// Items are components owned by the form; the inspector lists the items read nested in it (its
// rows, in read order) but does not own them. ParentItem is a plain reference to the row the item
// is nested under (nil for the top level); it is dropped when that item goes and can't form a
// cycle. Single-threaded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/components/StringList.h"
#include "framework/controls/StdControls.h"
#include "framework/forms/Controls.h"

namespace vlmx {

class TNextInspector;

class TNxPropertyItem : public TComponent {
  VLMX_CLASS(TNxPropertyItem, TComponent)

 public:
  explicit TNxPropertyItem(TComponent* owner);
  ~TNxPropertyItem() override;
  static void Publish(TPublished<TNxPropertyItem>& p);

  const WideString& Caption() const { return FCaption; }
  void SetCaption(const WideString& v) { FCaption = v; }
  TNxPropertyItem* ParentItem() const { return FParentItem; }
  // Raises EComponentError "Circular parent item" when v is this item or nested below it.
  void SetParentItem(TNxPropertyItem* v);
  // ParentItem as it is published: a component reference (the class information can't name the
  // class it describes). Raises EComponentError "<name> is not an inspector item" for a
  // component of another class.
  TComponent* ParentItemComponent() const { return FParentItem; }
  void SetParentItemComponent(TComponent* v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  // The inspector's default value text; persistence never uses it.
  const WideString& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const WideString& v) { FDefaultValue = v; }

  // The value text, by the rules of the item's kind.
  virtual WideString Value() const { return FValue; }
  virtual void SetValue(const WideString& v) { FValue = v; }

  TNextInspector* Inspector() const { return FInspector; }
  int Level() const;  // 0 for a top-level row

  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* parent) override;
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  WideString FValue;

 private:
  friend class TNextInspector;
  TNextInspector* FInspector = nullptr;
  TNxPropertyItem* FParentItem = nullptr;
  WideString FCaption;
  WideString FDefaultValue;
  bool FReadOnly = false;
  bool FVisible = true;
};

class TNxTextItem : public TNxPropertyItem {
  VLMX_CLASS(TNxTextItem, TNxPropertyItem)

 public:
  explicit TNxTextItem(TComponent* owner) : TNxPropertyItem(owner) {}
  static void Publish(TPublished<TNxTextItem>& p);

  // The character shown in place of each character of the text (0: shown as it is).
  char16_t PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char16_t v) { FPasswordChar = v; }
  // The text the inspector shows for an empty value.
  const WideString& EmptyValue() const { return FEmptyValue; }
  void SetEmptyValue(const WideString& v) { FEmptyValue = v; }

 private:
  char16_t FPasswordChar = 0;
  WideString FEmptyValue;
};

class TNxComboBoxItem : public TNxTextItem {
  VLMX_CLASS(TNxComboBoxItem, TNxTextItem)

 public:
  explicit TNxComboBoxItem(TComponent* owner);
  static void Publish(TPublished<TNxComboBoxItem>& p);

  TStrings* Lines() const { return FLines.get(); }  // the choices
  void SetLines(TStrings* v);                       // copies them; nil empties
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t v);

 private:
  std::unique_ptr<TStringList> FLines;
  int32_t FItemIndex = -1;
};

// Its choices are the font names the platform offers (FontNames()).
class TNxFontNameItem : public TNxComboBoxItem {
  VLMX_CLASS(TNxFontNameItem, TNxComboBoxItem)

 public:
  explicit TNxFontNameItem(TComponent* owner);
  // Lines are the platform's font names and are not streamed.
  static void Publish(TPublished<TNxFontNameItem>& p);
  static const std::vector<WideString>& FontNames();
};

class TNxColorItem : public TNxTextItem {
  VLMX_CLASS(TNxColorItem, TNxTextItem)

 public:
  explicit TNxColorItem(TComponent* owner) : TNxTextItem(owner) {}
  static void Publish(TPublished<TNxColorItem>& p);

  // The value is shown in web notation ("#RRGGBB").
  bool WebColorFormat() const { return FWebColorFormat; }
  void SetWebColorFormat(bool v) { FWebColorFormat = v; }

 private:
  bool FWebColorFormat = false;
};

class TNxTrackBarItem : public TNxPropertyItem {
  VLMX_CLASS(TNxTrackBarItem, TNxPropertyItem)

 public:
  explicit TNxTrackBarItem(TComponent* owner) : TNxPropertyItem(owner) {}
  static void Publish(TPublished<TNxTrackBarItem>& p);

  int32_t Min() const { return FMin; }
  void SetMin(int32_t v) { FMin = v; }
  int32_t Max() const { return FMax; }
  void SetMax(int32_t v) { FMax = v; }
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t v);  // clamped to [Min, Max]

  WideString Value() const override;
  void SetValue(const WideString& v) override;  // EConvertError for a text that is no integer

 private:
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
};

class TNxCheckBoxItem : public TNxPropertyItem {
  VLMX_CLASS(TNxCheckBoxItem, TNxPropertyItem)

 public:
  explicit TNxCheckBoxItem(TComponent* owner) : TNxPropertyItem(owner) {}
  static void Publish(TPublished<TNxCheckBoxItem>& p);

  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState v) { FState = v; }

  WideString Value() const override;
  void SetValue(const WideString& v) override;

 private:
  TCheckBoxState FState = cbUnchecked;
};

// The inspector: a windowed control whose rows are the items read nested in it.
class TNextInspector : public TWinControl {
  VLMX_CLASS(TNextInspector, TWinControl)

 public:
  explicit TNextInspector(TComponent* owner) : TWinControl(owner) {}
  ~TNextInspector() override;

  int ItemCount() const { return static_cast<int>(FItems.size()); }
  TNxPropertyItem* Items(int index) const;  // EListError outside the list
  void AddItem(TNxPropertyItem* item);      // appends a row (moves it from another inspector)
  void RemoveItem(TNxPropertyItem* item);

  // Commits an edit in progress. Nothing is ever edited in place here, so nothing changes.
  void ApplyEditing() {}

  // The items owned by root are written nested in the inspector.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

 private:
  std::vector<TNxPropertyItem*> FItems;  // rows, not owned
};

}  // namespace vlmx
