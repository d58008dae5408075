// Skinned controls of the forms: check box, panel, bit button, the skin manager and the skin
// provider. Stand-ins: their published state is all there is; no skin is drawn.
//
//   TsCheckBox      Checked (False/True) and State (cbUnchecked, cbChecked, cbGrayed) are two
//                   views of one value: Checked is State = cbChecked; assigning Checked gives
//                   cbChecked or cbUnchecked
//   TsBitBtn        Click() calls OnClick with the button as sender
//   TsSkinManager   the skin in use (SkinName) and whether animations and glow effects run
//   TsSkinProvider  draws the form's title (AddedTitle: text and font): the title a real window
//                   of the form shows (TFormTitleProvider)
//   TsPanel, TsBitBtn  shown by a real window as a framed text and a push button
//
// Single-threaded.
#pragma once

#include <memory>

#include "framework/controls/StdControls.h"
#include "framework/forms/Controls.h"

namespace vlmx {

class TsCheckBox : public TWinControl {
  VLMX_CLASS(TsCheckBox, TWinControl)

 public:
  explicit TsCheckBox(TComponent* owner) : TWinControl(owner) {}
  static void Publish(TPublished<TsCheckBox>& p);

  const WideString& Caption() const { return FCaption; }
  void SetCaption(const WideString& v) { FCaption = v; }
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool v) { FState = v ? cbChecked : cbUnchecked; }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState v) { FState = v; }
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }

 private:
  WideString FCaption;
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
};

class TsPanel : public TWinControl {
  VLMX_CLASS(TsPanel, TWinControl)

 public:
  explicit TsPanel(TComponent* owner) : TWinControl(owner) {}
  static void Publish(TPublished<TsPanel>& p);

  const WideString& Caption() const { return FCaption; }
  void SetCaption(const WideString& v) { FCaption = v; }

  TNativeControlKind NativeKind() const override { return TNativeControlKind::Text; }
  WideString NativeText() const override { return FCaption; }

 private:
  WideString FCaption;
};

class TsBitBtn : public TWinControl {
  VLMX_CLASS(TsBitBtn, TWinControl)

 public:
  explicit TsBitBtn(TComponent* owner) : TWinControl(owner) {}
  static void Publish(TPublished<TsBitBtn>& p);

  const WideString& Caption() const { return FCaption; }
  void SetCaption(const WideString& v) { FCaption = v; }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(const TNotifyEvent& e) { FOnClick = e; }
  // What a click does: OnClick(this) when assigned.
  void Click();

  TNativeControlKind NativeKind() const override { return TNativeControlKind::Button; }
  WideString NativeText() const override { return FCaption; }
  void NativeClick() override { Click(); }

 private:
  WideString FCaption;
  TNotifyEvent FOnClick;
};

class TsSkinManager : public TComponent {
  VLMX_CLASS(TsSkinManager, TComponent)

 public:
  explicit TsSkinManager(TComponent* owner) : TComponent(owner) {}
  static void Publish(TPublished<TsSkinManager>& p);

  bool Active() const { return FActive; }
  void SetActive(bool v) { FActive = v; }
  const WideString& SkinName() const { return FSkinName; }
  void SetSkinName(const WideString& v) { FSkinName = v; }
  bool AnimationsEnabled() const { return FAnimationsEnabled; }
  void SetAnimationsEnabled(bool v) { FAnimationsEnabled = v; }
  bool GlowEffectsEnabled() const { return FGlowEffectsEnabled; }
  void SetGlowEffectsEnabled(bool v) { FGlowEffectsEnabled = v; }

 private:
  bool FActive = true;
  WideString FSkinName;
  bool FAnimationsEnabled = true;
  bool FGlowEffectsEnabled = true;
};

// The title a skin provider draws on its form.
class TsAddedTitle : public TPersistent {
  VLMX_CLASS(TsAddedTitle, TPersistent)

 public:
  TsAddedTitle() : FFont(std::make_unique<TFont>()) {}
  static void Publish(TPublished<TsAddedTitle>& p);

  const WideString& Text() const { return FText; }
  void SetText(const WideString& v) { FText = v; }
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* v) { FFont->Assign(v); }
  void Assign(const TPersistent* source) override;

 private:
  WideString FText;
  std::unique_ptr<TFont> FFont;
};

class TsSkinProvider : public TComponent, public TFormTitleProvider {
  VLMX_CLASS(TsSkinProvider, TComponent)

 public:
  explicit TsSkinProvider(TComponent* owner)
      : TComponent(owner), FAddedTitle(std::make_unique<TsAddedTitle>()) {}
  static void Publish(TPublished<TsSkinProvider>& p);

  TsAddedTitle* AddedTitle() const { return FAddedTitle.get(); }
  void SetAddedTitle(TsAddedTitle* v) { FAddedTitle->Assign(v); }

  // The added title's text replaces the form's caption.
  WideString FormTitle() const override { return FAddedTitle->Text(); }

 private:
  std::unique_ptr<TsAddedTitle> FAddedTitle;
};

}  // namespace vlmx
