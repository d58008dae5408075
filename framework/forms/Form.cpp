#include "framework/forms/Form.h"

#include "framework/components/FormText.h"
#include "framework/forms/Application.h"
#include "framework/forms/Screen.h"
#include "framework/forms/UIDriver.h"

namespace vlmx {

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  TControl::SetVisible(false);
  Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // The components go while the form's members (events, lists) still exist: they may unhook
  // themselves from the form's events on their way out.
  Destroying();
  DestroyComponents();
  DestroyHandle();
  Screen->RemoveForm(this);
}

void TCustomForm::Publish(TPublished<TCustomForm>& p) {
  p.Property(u"Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
  p.Property(u"ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth).Stored(false);
  p.Property(u"ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight).Stored(false);
  p.Property(u"Visible", &TCustomForm::Visible, &TCustomForm::SetVisible).Default(false);
  p.Property(u"BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
  p.Property(u"BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
      .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  p.Property(u"Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDefaultPosOnly);
  p.Property(u"WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
  p.Property(u"FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
  p.Property(u"OldCreateOrder", &TCustomForm::FOldCreateOrder).Default(false);
  p.Property(u"PixelsPerInch", &TCustomForm::FPixelsPerInch);
  p.Property(u"TextHeight", &TCustomForm::FTextHeight);
  p.Property(u"OnCreate", &TCustomForm::OnCreate, &TCustomForm::SetOnCreate);
  p.Property(u"OnShow", &TCustomForm::OnShow, &TCustomForm::SetOnShow);
  p.Property(u"OnActivate", &TCustomForm::OnActivate, &TCustomForm::SetOnActivate);
  p.Property(u"OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::SetOnCloseQuery);
  p.Property(u"OnClose", &TCustomForm::OnClose, &TCustomForm::SetOnClose);
  p.Property(u"OnDeactivate", &TCustomForm::OnDeactivate, &TCustomForm::SetOnDeactivate);
  p.Property(u"OnHide", &TCustomForm::OnHide, &TCustomForm::SetOnHide);
  p.Property(u"OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::SetOnDestroy);
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

void TCustomForm::InitializeForm(WideStringView designText) {
  ReadComponentFromText(this, designText);
  FinishInitialization();
}

void TCustomForm::InitializeForm(std::string_view utf8DesignText) {
  ReadComponentFromText(this, utf8DesignText);
  FinishInitialization();
}

void TCustomForm::InitializeFormFromBinary(std::span<const uint8_t> designBinary) {
  ReadComponentFromBinary(this, designBinary);
  FinishInitialization();
}

void TCustomForm::FinishInitialization() {
  DesignDataRead();
  DoCreate();
  if (FPendingVisible) {
    FPendingVisible = false;
    Show();
  }
}

void TCustomForm::BeforeDestruction() {
  Destroying();
  if (Visible()) {
    try {
      Hide();
    } catch (...) {
      ApplicationHandleException(this);
    }
  }
  DoDestroy();
}

void TCustomForm::DoCreate() { CallEventHandled(FOnCreate, this); }

void TCustomForm::DoDestroy() {
  if (FDestroyRun) return;
  FDestroyRun = true;
  CallEventHandled(FOnDestroy, this);
}

// ---------------------------------------------------------------------------------------------
// Showing, activation, closing

void TCustomForm::DoShow() {
  if (FOnShow) FOnShow(this);
}

void TCustomForm::DoHide() {
  if (FOnHide) FOnHide(this);
}

void TCustomForm::Activate() {
  if (FOnActivate) FOnActivate(this);
}

void TCustomForm::Deactivate() {
  if (FOnDeactivate) FOnDeactivate(this);
}

bool TCustomForm::Active() const { return Screen->ActiveForm() == this; }

void TCustomForm::SetVisible(bool v) {
  if (InState(csLoading)) {
    FPendingVisible = v;
    return;
  }
  if (v)
    Show();
  else
    Hide();
}

void TCustomForm::ShowForm(bool activate) {
  if (!Visible()) {
    HandleNeeded();
    if (!FShown) {
      FShown = true;
      if (FPosition == poScreenCenter || FPosition == poDesktopCenter || FPosition == poMainFormCenter ||
          FPosition == poOwnerFormCenter)
        CenterOnDesktop();
    }
    DoShow();
    TControl::SetVisible(true);
    UIDriver().FormShown(*this);
  }
  if (activate && FWindowState != wsMinimized) Screen->SetActiveForm(this);
}

void TCustomForm::Show() { ShowForm(true); }

void TCustomForm::Hide() {
  if (!Visible()) return;
  DoHide();
  TControl::SetVisible(false);
  UIDriver().FormHidden(*this);
  if (Active()) Screen->SetActiveForm(nullptr);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (FOnCloseQuery) FOnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (FOnClose) FOnClose(this, action);
  if (action == caNone) return;
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      FWindowState = wsMinimized;
      break;
    case caFree:
      Release();
      break;
    default:
      break;
  }
}

void TCustomForm::Release() {
  if (Application != nullptr) {
    Application->PostMessage([this] { Free(this); });
    return;
  }
  Free(this);
}

WideString TCustomForm::Title() const {
  for (int i = 0; i < ComponentCount(); ++i) {
    if (const auto* provider = dynamic_cast<const TFormTitleProvider*>(Components(i))) {
      WideString title = provider->FormTitle();
      if (!title.empty()) return title;
    }
  }
  return FCaption;
}

void TCustomForm::CenterOnDesktop() {
  // In 64 bits: a placement applied from outside may have left any size.
  SetLeft(static_cast<int32_t>((int64_t{Screen->Width()} - Width()) / 2));
  SetTop(static_cast<int32_t>((int64_t{Screen->Height()} - Height()) / 2));
}

// ---------------------------------------------------------------------------------------------
// The window and its placement

namespace {
// The rectangle's 32-bit arithmetic wraps around, as the platform's record does; a placement
// comes from stored text and may hold any numbers.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
}  // namespace

void TCustomForm::CreateWnd() { FPlacement = TWindowPlacement{}; }

bool TCustomForm::GetWindowPlacement(TWindowPlacement& placement) {
  HandleNeeded();
  if (FNativeWindow != 0) return GetNativeWindowPlacement(FNativeWindow, placement);
  placement = FPlacement;
  switch (FWindowState) {
    case wsMinimized:
      placement.ShowCmd = swShowMinimized;
      break;
    case wsMaximized:
      placement.ShowCmd = swShowMaximized;
      break;
    default:
      placement.ShowCmd = swShowNormal;
      break;
  }
  placement.NormalPosition = TRect{Left(), Top(), WrapAdd(Left(), Width()), WrapAdd(Top(), Height())};
  return true;
}

bool TCustomForm::SetWindowPlacement(const TWindowPlacement& placement) {
  HandleNeeded();
  const bool applied = FNativeWindow == 0 || SetNativeWindowPlacement(FNativeWindow, placement);
  FPlacement.Flags = placement.Flags;
  FPlacement.MinPosition = placement.MinPosition;
  FPlacement.MaxPosition = placement.MaxPosition;
  const TRect& r = placement.NormalPosition;
  SetBounds(r.Left, r.Top, WrapSub(r.Right, r.Left), WrapSub(r.Bottom, r.Top));
  ShowWindowAs(placement.ShowCmd);
  return applied;
}

void TCustomForm::ShowWindowAs(uint32_t showCmd) {
  switch (showCmd) {
    case swHide:
      Hide();
      break;
    case swShowMinimized:
    case swMinimize:
    case swShowMinNoActive:
      FWindowState = wsMinimized;
      ShowForm(false);
      break;
    case swShowMaximized:
      FWindowState = wsMaximized;
      ShowForm(true);
      break;
    case swShowNoActivate:
      FWindowState = wsNormal;
      ShowForm(false);
      break;
    case swShow:
      ShowForm(true);
      break;
    case swShowNA:
      ShowForm(false);
      break;
    default:  // swShowNormal, swRestore and unknown commands
      FWindowState = wsNormal;
      ShowForm(true);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Streaming

void TCustomForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (!c->HasParent()) proc(c);
  }
  TWinControl::GetChildren(proc, root);
}

}  // namespace vlmx
