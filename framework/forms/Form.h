// TForm: a top-level window whose components come from design data, with the form events and
// the window placement.
//
// A form class passes its design data (the text form-file syntax) to InitializeForm as the last
// statement of its constructor:
//
// Example:
//   class TMyForm : public TForm {
//     VLMX_CLASS(TMyForm, TForm)
//    public:
//     explicit TMyForm(TComponent* owner) : TForm(owner) {
//       InitializeForm(u"object MyForm: TMyForm\n  Caption = 'Settings'\n  OnCreate = FormCreate\nend\n");
//     }
//     static void Publish(TPublished<TMyForm>& p) { p.Method(u"FormCreate", &TMyForm::FormCreate); }
//     void FormCreate(TObject*) { Created = true; }  // named in the text: OnCreate = FormCreate
//     bool Created = false;
//   };
//   RegisterClasses<TMyForm>();
//   TMyForm* form = new TMyForm(nullptr);
//   bool created = form->Created && form->Caption() == u"Settings";
//   Free(form);
//   if (!created) throw std::logic_error("not created");
//
// InitializeForm reads the text into the form: the components are created in stored order and
// owned by the form, their properties set in stored order, references resolved once all exist
// (in the order read), then Loaded runs on the form and on each component; then the form hears
// DesignDataRead() (a class binds its component pointers there) and finally OnCreate runs.
// Components are found by name with FindComponent (case ignored) or Find<T>.
//
// Events, all with the form as sender: OnCreate (end of InitializeForm), OnShow (Show, before the
// form becomes visible), OnActivate / OnDeactivate (the form becomes / stops being the active
// form), OnCloseQuery (Close and CloseQuery; a handler may clear CanClose), OnClose, OnHide
// (Hide, and at destruction when visible), OnDestroy (destruction, before any component goes).
// An exception leaving OnCreate or OnDestroy goes to the application's exception handling (a
// message box) and the form goes on; errors in reading the design data leave InitializeForm,
// and with it the constructor: the components read so far are then marked as being destroyed
// and freed in reverse order, and neither OnCreate nor OnDestroy runs.
//
// The window is a record created on demand (Handle, HandleNeeded): its placement holds the show
// command, the minimized and maximized positions and the normal rectangle; GetWindowPlacement
// and SetWindowPlacement query and apply it as the platform's window placement calls do. A form
// attached to a real window of the platform (framework/forms/WindowPlacement.h) queries that
// window's placement and applies placements to it as well as to its record.
// Every form is listed in Screen (framework/forms/Screen.h) from construction to destruction.
// Destroy a form with Free() or through its owner. Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "framework/forms/Controls.h"
#include "framework/forms/WindowPlacement.h"
#include "platform/base/Exceptions.h"

namespace vlmx {

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
VLMX_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
VLMX_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
          poDesktopCenter, poMainFormCenter, poOwnerFormCenter)

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
VLMX_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
VLMX_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
using TBorderIcons = TSet<TBorderIcon>;

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
VLMX_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)

enum TCloseAction { caNone, caHide, caFree, caMinimize };
VLMX_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)

using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TCustomForm : public TWinControl {
  VLMX_CLASS(TCustomForm, TWinControl)

 public:
  // A form without design data (the platform's CreateNew).
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  static void Publish(TPublished<TCustomForm>& p);

  const WideString& Caption() const { return FCaption; }
  void SetCaption(const WideString& v) { FCaption = v; }
  // No frame is modelled: the client area is the whole window.
  int32_t ClientWidth() const { return Width(); }
  void SetClientWidth(int32_t v) { SetWidth(v); }
  int32_t ClientHeight() const { return Height(); }
  void SetClientHeight(int32_t v) { SetHeight(v); }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v) { FBorderIcons = v; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v) { FWindowState = v; }
  // Kept for the callers that ask; no multiple-document behaviour is modelled.
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v) { FFormStyle = v; }

  // Visible true shows the form (Show), false hides it (Hide).
  void SetVisible(bool v) override;
  void Show();        // OnShow, visible, centred by Position on first showing, then activated
  void Hide();        // OnHide, invisible, then OnDeactivate when it was active
  void Close();       // CloseQuery, OnClose, then the action; the main form ends the application
  bool CloseQuery();  // OnCloseQuery with CanClose true; its result
  void Release();     // frees the form from the message loop (at once without application)
  bool Active() const;

  // Window placement. Get creates the window when needed; both return true, except that a
  // failing real window gives false (Set has then applied the placement to the record only).
  bool GetWindowPlacement(TWindowPlacement& placement);
  bool SetWindowPlacement(const TWindowPlacement& placement);
  // The title a window of the form shows: the first non-empty title of an owned title provider
  // (TFormTitleProvider, a skin provider), else the caption.
  WideString Title() const;

  // The real window the form's placement goes to (0: none, the record alone). Not owned.
  THandle NativeWindow() const { return FNativeWindow; }
  void AttachNativeWindow(THandle window) { FNativeWindow = window; }

  // The component owned by the form with that name (case ignored) as T; nullptr when none or of
  // another class.
  template <class T>
  T* Find(const WideString& name) const {
    return dynamic_cast<T*>(FindComponent(name));
  }

  // Owned components that are not controls, then the child controls owned by root.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  TComponent* GetChildOwner() override { return this; }
  bool HasParent() const override { return false; }
  TComponent* GetParentComponent() const override { return nullptr; }
  void SetParentComponent(TComponent*) override {}

  // Raise the events (each does nothing without a handler).
  void DoCreate();   // exceptions go to the application
  void DoDestroy();  // exceptions go to the application
  void DoShow();
  void DoHide();
  void Activate();
  void Deactivate();

  // The events (published under these names).
  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(const TNotifyEvent& e) { FOnCreate = e; }
  const TNotifyEvent& OnShow() const { return FOnShow; }
  void SetOnShow(const TNotifyEvent& e) { FOnShow = e; }
  const TNotifyEvent& OnActivate() const { return FOnActivate; }
  void SetOnActivate(const TNotifyEvent& e) { FOnActivate = e; }
  const TCloseQueryEvent& OnCloseQuery() const { return FOnCloseQuery; }
  void SetOnCloseQuery(const TCloseQueryEvent& e) { FOnCloseQuery = e; }
  const TCloseEvent& OnClose() const { return FOnClose; }
  void SetOnClose(const TCloseEvent& e) { FOnClose = e; }
  const TNotifyEvent& OnDeactivate() const { return FOnDeactivate; }
  void SetOnDeactivate(const TNotifyEvent& e) { FOnDeactivate = e; }
  const TNotifyEvent& OnHide() const { return FOnHide; }
  void SetOnHide(const TNotifyEvent& e) { FOnHide = e; }
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(const TNotifyEvent& e) { FOnDestroy = e; }

  // Hides the form and runs OnDestroy (once) before the components go.
  void BeforeDestruction() override;

 protected:
  // Reads the design data into the form, then DesignDataRead(), then OnCreate. Call it last in
  // the constructor of the form class. Raises the reader's errors (see above).
  void InitializeForm(WideStringView designText);
  void InitializeForm(std::string_view utf8DesignText);
  // The same from design data converted at build time (ObjectTextToBinary's output).
  void InitializeFormFromBinary(std::span<const uint8_t> designBinary);
  virtual void DesignDataRead() {}

  void CreateWnd() override;

 private:
  friend class TScreen;
  void FinishInitialization();
  void ShowWindowAs(uint32_t showCmd);
  void ShowForm(bool activate);
  void CenterOnDesktop();

  TNotifyEvent FOnCreate, FOnShow, FOnActivate, FOnDeactivate, FOnHide, FOnDestroy;
  TCloseQueryEvent FOnCloseQuery;
  TCloseEvent FOnClose;
  WideString FCaption;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDefaultPosOnly;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  bool FShown = false;           // shown at least once (centring happens then)
  bool FPendingVisible = false;  // Visible read from design data: shown after OnCreate
  bool FDestroyRun = false;
  TWindowPlacement FPlacement;  // flags and minimized/maximized positions of the window record
  THandle FNativeWindow = 0;
  bool FOldCreateOrder = false;
  int32_t FPixelsPerInch = 96;
  int32_t FTextHeight = 13;
};

class TForm : public TCustomForm {
  VLMX_CLASS(TForm, TCustomForm)

 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

}  // namespace vlmx
