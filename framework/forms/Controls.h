// The control base classes: TFont, TControl and TWinControl.
//
// A control is a component with a parent control, a position and a size, visibility and a font.
// Nothing is drawn: on both targets a control is its published state, and a windowed control's
// window is a record with a handle that is created when the handle is first asked for
// (HandleNeeded) and lives until the control goes. Real windows belong to the programs.
//
// Example:
//   TComponent owner(nullptr);
//   auto* form = new TForm(&owner);
//   auto* panel = new TsPanel(form);  // owned by the form
//   panel->SetParent(form);           // design data do this through SetParentComponent
//   bool before = panel->HandleAllocated();
//   panel->Handle();  // creates the window record on demand
//   if (before || !panel->HandleAllocated() || panel->Parent() != form)
//     throw std::logic_error("not as shown");
//
// Ownership: the owner frees a control; the parent does not own its children. A parent that goes
// first leaves its children without parent; a child that goes leaves its parent's list.
// Single-threaded (the user-interface thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/components/Component.h"
#include "framework/rtti/ClassInfo.h"

namespace vlmx {

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
VLMX_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = TSet<TFontStyle>;

// A font description: a persistent sub-object of a control. Height is in pixels (negative for a
// character height, as designers store it); Size is derived from it at 96 pixels per inch.
class TFont : public TPersistent {
  VLMX_CLASS(TFont, TPersistent)

 public:
  TFont() = default;
  static void Publish(TPublished<TFont>& p);

  const WideString& Name() const { return FName; }
  void SetName(const WideString& v) { FName = v; }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t v) { FHeight = v; }
  int32_t Size() const;
  void SetSize(int32_t v);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles v) { FStyle = v; }

  void Assign(const TPersistent* source) override;

 private:
  WideString FName = u"Tahoma";
  int32_t FHeight = -11;
  TFontStyles FStyle;
};

using THandle = uintptr_t;  // a window handle; 0 is none

class TWinControl;

// How the platform's real user interface (framework/forms/NativeUI.h) shows a control: not at all,
// as a framed text, or as a push button whose click calls NativeClick().
enum class TNativeControlKind { None, Text, Button };

// A component that draws its form's title in place of the form's caption (a skin provider).
class TFormTitleProvider {
 public:
  virtual ~TFormTitleProvider() = default;
  // The title; empty to leave the caption.
  virtual WideString FormTitle() const = 0;
};

class TControl : public TComponent {
  VLMX_CLASS(TControl, TComponent)

 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  static void Publish(TPublished<TControl>& p);

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);

  int32_t Left() const { return FLeft; }
  void SetLeft(int32_t v) { FLeft = v; }
  int32_t Top() const { return FTop; }
  void SetTop(int32_t v) { FTop = v; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t v) { FWidth = v; }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t v) { FHeight = v; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v) { FVisible = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  const WideString& Hint() const { return FHint; }
  void SetHint(const WideString& v) { FHint = v; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* v) { FFont->Assign(v); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v) { FParentFont = v; }

  // What the platform's real user interface shows for the control: its kind, its text, and what
  // a click on it does. By default nothing is shown.
  virtual TNativeControlKind NativeKind() const { return TNativeControlKind::None; }
  virtual WideString NativeText() const { return WideString(); }
  virtual void NativeClick() {}

  // Streaming: a control is written nested in its parent and gets it back from the reader.
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* parent) override;

 private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  WideString FHint;
  bool FShowHint = false;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
};

class TWinControl : public TControl {
  VLMX_CLASS(TWinControl, TControl)

 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
  static void Publish(TPublished<TWinControl>& p);

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;  // EListError outside the list

  int32_t TabOrder() const { return FTabOrder; }
  void SetTabOrder(int32_t v) { FTabOrder = v; }

  // The window record: created by the first call of Handle or HandleNeeded, destroyed with the
  // control (or by DestroyHandle). Handles are unique within the process and never 0.
  THandle Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded() { Handle(); }
  void DestroyHandle();

  // Child controls owned by root are written nested in this control.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

 protected:
  // Hooks of the window record's life (a form fills its placement there).
  virtual void CreateWnd() {}
  virtual void DestroyWnd() {}

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  std::vector<TControl*> FControls;  // children, not owned, in insertion order
  THandle FHandle = 0;
  int32_t FTabOrder = -1;
};

}  // namespace vlmx
