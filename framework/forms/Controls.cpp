#include "framework/forms/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Exceptions.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

constexpr int32_t kPixelsPerInch = 96;
THandle gNextHandle = 0x10000;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFont

void TFont::Publish(TPublished<TFont>& p) {
  p.Property(u"Name", &TFont::Name, &TFont::SetName);
  p.Property(u"Height", &TFont::Height, &TFont::SetHeight);
  p.Property(u"Size", &TFont::Size, &TFont::SetSize).Stored(false);
  p.Property(u"Style", &TFont::Style, &TFont::SetStyle).Default(TFontStyles{});
}

int32_t TFont::Size() const {
  const int64_t h = FHeight < 0 ? -int64_t{FHeight} : int64_t{FHeight};
  return static_cast<int32_t>((h * 72 + kPixelsPerInch / 2) / kPixelsPerInch);
}

void TFont::SetSize(int32_t v) { FHeight = static_cast<int32_t>(-((int64_t{v} * kPixelsPerInch + 36) / 72)); }

void TFont::Assign(const TPersistent* source) {
  if (const auto* f = dynamic_cast<const TFont*>(source)) {
    FName = f->FName;
    FHeight = f->FHeight;
    FStyle = f->FStyle;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {}

TControl::~TControl() {
  if (FParent != nullptr) FParent->RemoveControl(this);
}

void TControl::Publish(TPublished<TControl>& p) {
  p.Property(u"Left", &TControl::Left, &TControl::SetLeft).Default(0);
  p.Property(u"Top", &TControl::Top, &TControl::SetTop).Default(0);
  p.Property(u"Width", &TControl::Width, &TControl::SetWidth);
  p.Property(u"Height", &TControl::Height, &TControl::SetHeight);
  p.Property(u"Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
  p.Property(u"Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
  p.Property(u"Hint", &TControl::Hint, &TControl::SetHint);
  p.Property(u"ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false);
  p.Property(u"Font", &TControl::Font, &TControl::SetFont);
  p.Property(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (parent == this) throw EComponentError(u"A control cannot have itself as its parent");
  if (FParent != nullptr) FParent->RemoveControl(this);
  if (parent != nullptr) parent->InsertControl(this);
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* parent) {
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  for (TControl* c : FControls) c->FParent = nullptr;
  FControls.clear();
  DestroyHandle();
}

void TWinControl::Publish(TPublished<TWinControl>& p) {
  p.Property(u"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount())
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FControls[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
  FControls.push_back(control);
  control->FParent = this;
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it != FControls.end()) FControls.erase(it);
  control->FParent = nullptr;
}

THandle TWinControl::Handle() {
  if (FHandle == 0) {
    FHandle = gNextHandle;
    gNextHandle += 4;
    CreateWnd();
  }
  return FHandle;
}

void TWinControl::DestroyHandle() {
  if (FHandle == 0) return;
  DestroyWnd();
  FHandle = 0;
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  for (TControl* c : FControls)
    if (c->Owner() == root) proc(c);
}

}  // namespace vlmx
