/*
 * Gives each kind of inspector row its rule for turning a value text into stored state and back,
 * and publishes that state for design data. Text, combo box, font name and colour rows keep the
 * text itself in FValue; track bar and check box rows override Value and SetValue and work from a
 * number or a state instead. A row also refers to a parent row and to its inspector without owning
 * either, so both references are cleared when their target goes.
 */
#include "framework/controls/Inspector.h"
#include "platform/base/Exceptions.h"
#include "platform/locale/Format.h"

namespace vlmx {

// ---------------------------------------------------------------------------------------------
// TNxPropertyItem

TNxPropertyItem::TNxPropertyItem(TComponent* owner) : TComponent(owner) {}

TNxPropertyItem::~TNxPropertyItem() {
  if (FInspector != nullptr) FInspector->RemoveItem(this);
}

void TNxPropertyItem::Publish(TPublished<TNxPropertyItem>& p) {
  p.Property(u"Caption", &TNxPropertyItem::Caption, &TNxPropertyItem::SetCaption);
  p.Property(u"ParentItem", &TNxPropertyItem::ParentItemComponent, &TNxPropertyItem::SetParentItemComponent);
  p.Property(u"ReadOnly", &TNxPropertyItem::ReadOnly, &TNxPropertyItem::SetReadOnly).Default(false);
  p.Property(u"Visible", &TNxPropertyItem::Visible, &TNxPropertyItem::SetVisible).Default(true);
  p.Property(u"DefaultValue", &TNxPropertyItem::DefaultValue, &TNxPropertyItem::SetDefaultValue);
}

void TNxPropertyItem::SetParentItem(TNxPropertyItem* v) {
  if (v == FParentItem) return;
  // Walks up from the new parent before anything is changed, so a refused parent leaves the old
  // link intact. If B is nested under A, making B the parent of A visits B, then A, and throws.
  // Level depends on this, as its loop ends only where the chain does.
  for (TNxPropertyItem* p = v; p != nullptr; p = p->FParentItem)
    if (p == this) throw EComponentError(u"Circular parent item");
  // The free notifications move with the link: the new parent must report its destruction to this
  // row, where Notification sets FParentItem back to null.
  if (FParentItem != nullptr) FParentItem->RemoveFreeNotification(this);
  FParentItem = v;
  if (v != nullptr) v->FreeNotification(this);
}

void TNxPropertyItem::SetParentItemComponent(TComponent* v) {
  // A null reference passes the class check and clears the parent.
  auto* item = dynamic_cast<TNxPropertyItem*>(v);
  if (v != nullptr && item == nullptr) throw EComponentError(v->Name() + u" is not an inspector item");
  SetParentItem(item);
}

int TNxPropertyItem::Level() const {
  int level = 0;
  for (const TNxPropertyItem* p = FParentItem; p != nullptr; p = p->FParentItem) ++level;
  return level;
}

TComponent* TNxPropertyItem::GetParentComponent() const { return FInspector; }

void TNxPropertyItem::SetParentComponent(TComponent* parent) {
  // A null parent or one that is not an inspector is ignored, and the row stays where it was.
  if (auto* inspector = dynamic_cast<TNextInspector*>(parent)) inspector->AddItem(this);
}

void TNxPropertyItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FParentItem) FParentItem = nullptr;
  if (component == FInspector) FInspector = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Text, combo box, font name and colour items

void TNxTextItem::Publish(TPublished<TNxTextItem>& p) {
  p.Property(u"Value", &TNxTextItem::Value, &TNxTextItem::SetValue);
  p.Property(u"PasswordChar", &TNxTextItem::PasswordChar, &TNxTextItem::SetPasswordChar).Default(u'\0');
  p.Property(u"EmptyValue", &TNxTextItem::EmptyValue, &TNxTextItem::SetEmptyValue);
}

TNxComboBoxItem::TNxComboBoxItem(TComponent* owner)
    : TNxTextItem(owner), FLines(std::make_unique<TStringList>()) {}

void TNxComboBoxItem::Publish(TPublished<TNxComboBoxItem>& p) {
  p.Property(u"Lines", &TNxComboBoxItem::Lines, &TNxComboBoxItem::SetLines);
  p.Property(u"ItemIndex", &TNxComboBoxItem::ItemIndex, &TNxComboBoxItem::SetItemIndex).Default(-1);
}

void TNxComboBoxItem::SetLines(TStrings* v) {
  if (v == nullptr)
    FLines->Clear();
  else
    FLines->Assign(*v);
}

void TNxComboBoxItem::SetItemIndex(int32_t v) {
  FItemIndex = v;
  // Lines and Value may not both have been read yet, so the lookup waits for an index assigned
  // after loading.
  if (InState(csLoading)) return;
  // With the lines "Low" and "High", index 1 sets the value to "High"; -1 or 2 is still kept in
  // FItemIndex but leaves the value alone.
  if (v >= 0 && v < FLines->Count()) FValue = FLines->Get(v);
}

TNxFontNameItem::TNxFontNameItem(TComponent* owner) : TNxComboBoxItem(owner) {
  // Each item gets its own copy of the names, so editing Lines of one item changes neither the
  // shared list nor other items.
  for (const WideString& name : FontNames()) Lines()->Add(name);
}

void TNxFontNameItem::Publish(TPublished<TNxFontNameItem>& p) {
  // Publishes Lines again to switch off storing, since the constructor has already filled the
  // list.
  p.Property(u"Lines", &TNxFontNameItem::Lines, &TNxFontNameItem::SetLines).Stored(false);
}

const std::vector<WideString>& TNxFontNameItem::FontNames() {
  static const std::vector<WideString> names{u"Arial",  u"Candara",         u"Courier New", u"Georgia",
                                             u"Tahoma", u"Times New Roman", u"Verdana"};
  return names;
}

void TNxColorItem::Publish(TPublished<TNxColorItem>& p) {
  p.Property(u"WebColorFormat", &TNxColorItem::WebColorFormat, &TNxColorItem::SetWebColorFormat)
      .Default(false);
}

// ---------------------------------------------------------------------------------------------
// Track bar item

void TNxTrackBarItem::Publish(TPublished<TNxTrackBarItem>& p) {
  p.Property(u"Min", &TNxTrackBarItem::Min, &TNxTrackBarItem::SetMin).Default(0);
  p.Property(u"Max", &TNxTrackBarItem::Max, &TNxTrackBarItem::SetMax).Default(100);
  p.Property(u"Position", &TNxTrackBarItem::Position, &TNxTrackBarItem::SetPosition).Default(0);
  // Value is computed from Position, so storing Position is enough.
  p.Property(u"Value", &TNxTrackBarItem::Value, &TNxTrackBarItem::SetValue).Stored(false);
}

void TNxTrackBarItem::SetPosition(int32_t v) {
  // The limits are those in force at the time of the call. With the default Max of 100, a Position
  // of 150 set before Max becomes 200 is stored as 100, so the limits must be set first. The upper
  // limit is applied last and wins if Min exceeds Max.
  if (v < FMin) v = FMin;
  if (v > FMax) v = FMax;
  FPosition = v;
}

WideString TNxTrackBarItem::Value() const { return IntToStr(FPosition); }

// A text that is no integer throws before SetPosition runs, so the old Position survives. With Min
// 10, the text "7" gives Position 10, and Value then reads "10".
void TNxTrackBarItem::SetValue(const WideString& v) { SetPosition(StrToInt(v)); }

// ---------------------------------------------------------------------------------------------
// Check box item

void TNxCheckBoxItem::Publish(TPublished<TNxCheckBoxItem>& p) {
  p.Property(u"State", &TNxCheckBoxItem::State, &TNxCheckBoxItem::SetState).Default(cbUnchecked);
  p.Property(u"Value", &TNxCheckBoxItem::Value, &TNxCheckBoxItem::SetValue).Stored(false);
}

WideString TNxCheckBoxItem::Value() const {
  switch (FState) {
    case cbChecked:
      return u"true";
    case cbGrayed:
      return u"grayed";
    default:
      return u"false";
  }
}

void TNxCheckBoxItem::SetValue(const WideString& v) {
  // The text itself is not kept: "True" or an empty text leads to cbUnchecked, and Value then
  // reads "false".
  if (v == u"true")
    FState = cbChecked;
  else if (v == u"grayed")
    FState = cbGrayed;
  else
    FState = cbUnchecked;
}

}  // namespace vlmx
