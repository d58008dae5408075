/*
 * Publishes the state of the skinned controls and implements the button click and the copying of a
 * title. A skin provider keeps one title object for its whole life: assigning AddedTitle copies
 * text and font into it through TsAddedTitle::Assign, and FormTitle reads the text from there.
 */
#include "framework/controls/SkinControls.h"

namespace vlmx {

void TsCheckBox::Publish(TPublished<TsCheckBox>& p) {
  p.Property(u"Caption", &TsCheckBox::Caption, &TsCheckBox::SetCaption);
  p.Property(u"AllowGrayed", &TsCheckBox::AllowGrayed, &TsCheckBox::SetAllowGrayed).Default(false);
  p.Property(u"State", &TsCheckBox::State, &TsCheckBox::SetState).Default(cbUnchecked);
  // State carries the full value. Checked reads false for a grayed box, so storing it as well
  // could turn cbGrayed into cbUnchecked on loading.
  p.Property(u"Checked", &TsCheckBox::Checked, &TsCheckBox::SetChecked).Stored(false);
}

void TsPanel::Publish(TPublished<TsPanel>& p) {
  p.Property(u"Caption", &TsPanel::Caption, &TsPanel::SetCaption);
}

void TsBitBtn::Publish(TPublished<TsBitBtn>& p) {
  p.Property(u"Caption", &TsBitBtn::Caption, &TsBitBtn::SetCaption);
  p.Property(u"OnClick", &TsBitBtn::OnClick, &TsBitBtn::SetOnClick);
}

void TsBitBtn::Click() {
  // Without a handler a click does nothing; native clicks arrive here too, through NativeClick.
  if (FOnClick) FOnClick(this);
}

void TsSkinManager::Publish(TPublished<TsSkinManager>& p) {
  p.Property(u"Active", &TsSkinManager::Active, &TsSkinManager::SetActive).Default(true);
  p.Property(u"SkinName", &TsSkinManager::SkinName, &TsSkinManager::SetSkinName);
  p.Property(u"AnimationsEnabled", &TsSkinManager::AnimationsEnabled, &TsSkinManager::SetAnimationsEnabled)
      .Default(true);
  p.Property(u"GlowEffectsEnabled", &TsSkinManager::GlowEffectsEnabled, &TsSkinManager::SetGlowEffectsEnabled)
      .Default(true);
}

void TsAddedTitle::Publish(TPublished<TsAddedTitle>& p) {
  p.Property(u"Text", &TsAddedTitle::Text, &TsAddedTitle::SetText);
  p.Property(u"Font", &TsAddedTitle::Font, &TsAddedTitle::SetFont);
}

void TsAddedTitle::Assign(const TPersistent* source) {
  if (const auto* t = dynamic_cast<const TsAddedTitle*>(source)) {
    FText = t->FText;
    // Copies into the existing font object, so a pointer obtained from Font() stays valid.
    FFont->Assign(t->FFont.get());
    return;
  }
  // A source that is null or of another class is left to the base class.
  TPersistent::Assign(source);
}

void TsSkinProvider::Publish(TPublished<TsSkinProvider>& p) {
  p.Property(u"AddedTitle", &TsSkinProvider::AddedTitle, &TsSkinProvider::SetAddedTitle);
}

}  // namespace vlmx
