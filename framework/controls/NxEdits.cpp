/*
 * Publishes the state of the combo box, button edit and check box, and ties the combo box's text
 * to its index. The tie runs one way: SetItemIndex can replace the text, while SetText and
 * SetItems leave the index as it was.
 */
#include "framework/controls/NxEdits.h"

namespace vlmx {

TNxComboBox::TNxComboBox(TComponent* owner) : TWinControl(owner), FItems(std::make_unique<TStringList>()) {}

void TNxComboBox::Publish(TPublished<TNxComboBox>& p) {
  p.Property(u"Items", &TNxComboBox::Items, &TNxComboBox::SetItems);
  p.Property(u"ItemIndex", &TNxComboBox::ItemIndex, &TNxComboBox::SetItemIndex).Default(-1);
  p.Property(u"Text", &TNxComboBox::Text, &TNxComboBox::SetText);
  p.Property(u"ReadOnly", &TNxComboBox::ReadOnly, &TNxComboBox::SetReadOnly).Default(false);
  p.Property(u"DropDownCount", &TNxComboBox::DropDownCount, &TNxComboBox::SetDropDownCount).Default(8);
}

void TNxComboBox::SetItems(TStrings* v) {
  if (v == nullptr)
    FItems->Clear();
  else
    FItems->Assign(*v);
}

void TNxComboBox::SetItemIndex(int32_t v) {
  FItemIndex = v;
  // Text is published on its own, so a lookup during loading could overwrite the designed text.
  if (InState(csLoading)) return;
  // With three items, index 2 copies the last one into the text; 3 or -1 is stored without
  // touching it.
  if (v >= 0 && v < FItems->Count()) FText = FItems->Get(v);
}

void TNxButtonEdit::Publish(TPublished<TNxButtonEdit>& p) {
  p.Property(u"Text", &TNxButtonEdit::Text, &TNxButtonEdit::SetText);
  p.Property(u"ButtonCaption", &TNxButtonEdit::ButtonCaption, &TNxButtonEdit::SetButtonCaption);
}

void TNxCheckBox::Publish(TPublished<TNxCheckBox>& p) {
  p.Property(u"Caption", &TNxCheckBox::Caption, &TNxCheckBox::SetCaption);
  p.Property(u"Checked", &TNxCheckBox::Checked, &TNxCheckBox::SetChecked).Default(false);
}

}  // namespace vlmx
