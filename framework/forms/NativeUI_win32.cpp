// Windows: the forms' real windows, the system's open-file dialog and message boxes, and the
// system's message loop.
#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <commdlg.h>
#undef MessageBox
#undef GetObject
#undef PostMessage

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "framework/components/Component.h"
#include "framework/forms/Application.h"
#include "framework/forms/ConsoleDriver.h"
#include "framework/forms/Form.h"
#include "framework/forms/NativeUI.h"

namespace vlmx {

namespace {

constexpr wchar_t kFormClass[] = L"VellumixForm";
constexpr UINT_PTR kFirstControlId = 100;
constexpr UINT kDesignDpi = 96;   // the pixels per inch the design data's sizes are meant for
constexpr int kIconResource = 1;  // the program's icon in its resources, if it has one

const wchar_t* W(const WideString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

bool RegisterFormClass() {
  static const bool registered = [] {
    // The buttons of common controls version 6 (themed), which the programs' manifests ask for.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FormWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// The window's pixels per inch: its monitor's on the systems that scale per monitor, else the
// screen's.
UINT DpiOf(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = getDpiForWindow != nullptr ? getDpiForWindow(window) : 0;
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  return dpi != 0 ? dpi : kDesignDpi;
}

int Scaled(int32_t value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), kDesignDpi); }

HFONT CreateControlFont(const TFont* font, UINT dpi) {
  const bool bold = font->Style().Contains(fsBold);
  const bool italic = font->Style().Contains(fsItalic);
  return CreateFontW(Scaled(font->Height(), dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, W(font->Name()));
}

// The program's icon at a size, or none when the program has no icon.
HICON LoadProgramIcon(int size) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, 0));
}

// One control's real window.
struct TControlWindow {
  TControl* Control;
  HWND Window;
  HFONT Font;
};

// The real window of one form, owned by the form, so it goes with it: the top-level window, its
// child controls, their fonts and the window's icons, and the control that has or last had the
// keyboard focus.
class TFormWindow : public TComponent {
 public:
  TFormWindow(TCustomForm& form, HWND window) : TComponent(&form), FForm(form), FWindow(window) {}
  ~TFormWindow() override {
    Windows().erase(FWindow);
    FForm.AttachNativeWindow(0);
    DestroyWindow(FWindow);
    for (const TControlWindow& c : FControls)
      if (c.Font != nullptr) DeleteObject(c.Font);
    for (HICON icon : {FSmallIcon, FBigIcon})
      if (icon != nullptr) DestroyIcon(icon);
  }

  HWND Window() const { return FWindow; }
  TCustomForm& Form() const { return FForm; }
  void AddControl(TControl* control, HWND window) { FControls.push_back({control, window, nullptr}); }
  TControl* ControlOf(UINT_PTR id) const {
    return id >= kFirstControlId && id - kFirstControlId < FControls.size()
               ? FControls[id - kFirstControlId].Control
               : nullptr;
  }
  const TControlWindow* ControlWindowOf(HWND child) const {
    for (const TControlWindow& c : FControls)
      if (c.Window == child) return &c;
    return nullptr;
  }

  // Places the controls, their fonts and the icons for dpi pixels per inch.
  void Layout(UINT dpi) {
    for (TControlWindow& c : FControls) {
      const TControl& control = *c.Control;
      MoveWindow(c.Window, Scaled(control.Left(), dpi), Scaled(control.Top(), dpi),
                 Scaled(control.Width(), dpi), Scaled(control.Height(), dpi), TRUE);
      HFONT font = CreateControlFont(control.Font(), dpi);
      if (font == nullptr) continue;
      SendMessageW(c.Window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
      if (c.Font != nullptr) DeleteObject(c.Font);
      c.Font = font;
    }
    SetIcon(ICON_SMALL, FSmallIcon, LoadProgramIcon(Scaled(16, dpi)));
    SetIcon(ICON_BIG, FBigIcon, LoadProgramIcon(Scaled(32, dpi)));
  }

  // The keyboard focus: the control that had it, else the first tab stop; false when the form
  // has neither.
  void NoteFocus() {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(FWindow, focus)) FFocus = focus;
  }
  bool RestoreFocus() {
    HWND target = FFocus != nullptr && IsChild(FWindow, FFocus) && IsWindowEnabled(FFocus)
                      ? FFocus
                      : GetNextDlgTabItem(FWindow, nullptr, FALSE);
    if (target == nullptr) return false;
    SetFocus(target);
    return true;
  }

  static std::map<HWND, TFormWindow*>& Windows() {
    static std::map<HWND, TFormWindow*> windows;
    return windows;
  }
  static TFormWindow* Of(const TCustomForm& form) {
    for (const auto& [window, entry] : Windows())
      if (&entry->FForm == &form) return entry;
    return nullptr;
  }
  static TFormWindow* Of(HWND window) {
    const auto found = Windows().find(window);
    return found != Windows().end() ? found->second : nullptr;
  }

 private:
  void SetIcon(WPARAM which, HICON& held, HICON icon) {
    if (icon == nullptr) return;
    SendMessageW(FWindow, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    if (held != nullptr) DestroyIcon(held);
    held = icon;
  }

  TCustomForm& FForm;
  HWND FWindow;
  std::vector<TControlWindow> FControls;  // in the order of their ids
  HWND FFocus = nullptr;
  HICON FSmallIcon = nullptr, FBigIcon = nullptr;
};

// Work for the application's message loop; none without an application.
void Post(std::function<void()> action) {
  if (Application != nullptr)
    Application->PostMessage(std::move(action));
  else
    action();
}

// A panel's text: centred across and down, broken at words to the panel's width.
void DrawPanelText(const DRAWITEMSTRUCT& item, const TControlWindow& control) {
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const WideString text = control.Control->NativeText();
  HGDIOBJ previous = control.Font != nullptr ? SelectObject(dc, control.Font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  constexpr UINT kFormat = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS;
  RECT measured = area;
  DrawTextW(dc, W(text), static_cast<int>(text.size()), &measured, kFormat | DT_CALCRECT);
  const LONG height = measured.bottom - measured.top;
  if (height < area.bottom - area.top) area.top += (area.bottom - area.top - height) / 2;
  DrawTextW(dc, W(text), static_cast<int>(text.size()), &area, kFormat);
  if (previous != nullptr) SelectObject(dc, previous);
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (TFormWindow* entry = TFormWindow::Of(window)) {
    switch (message) {
      case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
          if (TControl* control = entry->ControlOf(LOWORD(wparam))) {
            Post([control] { control->NativeClick(); });
            return 0;
          }
        }
        break;
      case DM_GETDEFID: {
        // Enter presses the focused button.
        HWND focus = GetFocus();
        const TControlWindow* focused = focus != nullptr ? entry->ControlWindowOf(focus) : nullptr;
        if (focused != nullptr && focused->Control->NativeKind() == TNativeControlKind::Button)
          return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        return 0;
      }
      case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE)
          entry->NoteFocus();
        else if (HIWORD(wparam) == 0 && !entry->RestoreFocus())  // not minimized
          SetFocus(window);                                      // no control to take it
        return 0;
      case WM_SETFOCUS:
        entry->RestoreFocus();
        return 0;
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (const TControlWindow* control = entry->ControlWindowOf(item->hwndItem)) {
          DrawPanelText(*item, *control);
          return TRUE;
        }
        break;
      }
      case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        entry->Layout(HIWORD(wparam));
        return 0;
      }
      case WM_CLOSE: {
        TCustomForm* form = &entry->Form();
        Post([form] { form->Close(); });
        return 0;
      }
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

DWORD WindowStyle(const TCustomForm& form) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  const TBorderIcons icons = form.BorderIcons();
  if (icons.Contains(biSystemMenu)) style |= WS_SYSMENU;
  switch (form.BorderStyle()) {
    case bsNone:
      return WS_POPUP | WS_CLIPCHILDREN;
    case bsSizeable:
    case bsSizeToolWin:
      style |= WS_THICKFRAME;
      [[fallthrough]];
    case bsSingle:
    case bsToolWindow:
      if (icons.Contains(biMinimize)) style |= WS_MINIMIZEBOX;
      if (icons.Contains(biMaximize)) style |= WS_MAXIMIZEBOX;
      break;
    case bsDialog:
      style |= DS_MODALFRAME;
      break;
  }
  return style;
}

bool Centred(TPosition position) {
  return position == poScreenCenter || position == poDesktopCenter || position == poMainFormCenter ||
         position == poOwnerFormCenter;
}

// Sizes the window for its client area at dpi and places it: centred in the work area for the
// centring positions, else where the form says (or where the system chose at creation).
void PlaceFormWindow(HWND window, const TCustomForm& form, DWORD style, UINT dpi) {
  RECT frame{0, 0, Scaled(form.ClientWidth(), dpi), Scaled(form.ClientHeight(), dpi)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int left = form.Left(), top = form.Top();
  const TPosition position = form.Position();
  if (Centred(position)) {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    left = work.left + (work.right - work.left - width) / 2;
    top = work.top + (work.bottom - work.top - height) / 2;
  } else if (position == poDefault || position == poDefaultPosOnly) {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(window, nullptr, left, top, width, height, flags);
}

// The native controls in tab order (the order of TabOrder, then of the list), so that Tab
// moves through the buttons in that order.
std::vector<TControl*> NativeControls(const TCustomForm& form) {
  std::vector<TControl*> controls;
  for (int i = 0; i < form.ControlCount(); ++i) {
    TControl* control = form.Controls(i);
    if (control->Visible() && control->NativeKind() != TNativeControlKind::None) controls.push_back(control);
  }
  const auto tabOrder = [](const TControl* control) {
    const auto* windowed = dynamic_cast<const TWinControl*>(control);
    return windowed != nullptr && windowed->TabOrder() >= 0 ? windowed->TabOrder() : INT32_MAX;
  };
  std::stable_sort(controls.begin(), controls.end(),
                   [&](const TControl* a, const TControl* b) { return tabOrder(a) < tabOrder(b); });
  return controls;
}

TFormWindow* CreateFormWindow(TCustomForm& form) {
  if (!RegisterFormClass()) return nullptr;
  const DWORD style = WindowStyle(form);
  const bool defaultPosition = form.Position() == poDefault || form.Position() == poDefaultPosOnly;
  HWND window =
      CreateWindowExW(0, kFormClass, W(form.Title()), style, defaultPosition ? CW_USEDEFAULT : form.Left(),
                      defaultPosition ? CW_USEDEFAULT : form.Top(), form.ClientWidth(), form.ClientHeight(),
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return nullptr;
  auto* entry = new TFormWindow(form, window);
  TFormWindow::Windows()[window] = entry;
  form.AttachNativeWindow(reinterpret_cast<THandle>(window));
  UINT_PTR id = kFirstControlId;
  for (TControl* control : NativeControls(form)) {
    const bool button = control->NativeKind() == TNativeControlKind::Button;
    const DWORD childStyle = WS_CHILD | WS_VISIBLE | (control->Enabled() ? 0 : WS_DISABLED) |
                             (button ? (WS_TABSTOP | BS_PUSHBUTTON) : SS_OWNERDRAW);
    HWND child = CreateWindowExW(button ? 0 : WS_EX_STATICEDGE, button ? L"BUTTON" : L"STATIC",
                                 W(control->NativeText()), childStyle, 0, 0, 0, 0, window,
                                 reinterpret_cast<HMENU>(id), GetModuleHandleW(nullptr), nullptr);
    if (child == nullptr) continue;
    entry->AddControl(control, child);
    ++id;
  }
  // The monitor the window is on sets the scale.
  const UINT dpi = DpiOf(window);
  PlaceFormWindow(window, form, style, dpi);
  entry->Layout(dpi);
  return entry;
}

HWND MainWindow() {
  if (Application == nullptr || Application->MainForm() == nullptr) return nullptr;
  TFormWindow* entry = TFormWindow::Of(*Application->MainForm());
  return entry != nullptr ? entry->Window() : nullptr;
}

// "description|pattern|..." as the dialog takes it: zero-separated, ended by two zeros.
std::wstring DialogFilter(const WideString& filter) {
  std::wstring result(filter.begin(), filter.end());
  for (wchar_t& c : result)
    if (c == L'|') c = L'\0';
  result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

class TWin32UIDriver : public TUIDriver {
 public:
  bool OpenFile(const TOpenFileRequest& request, WideString& fileName) override {
    std::vector<wchar_t> buffer(32768, L'\0');
    const size_t initial = std::min(request.FileName.size(), buffer.size() - 1);
    std::copy_n(request.FileName.begin(), initial, buffer.begin());
    const std::wstring filter = DialogFilter(request.Filter);
    WideString defaultExt = request.DefaultExt;
    if (!defaultExt.empty() && defaultExt.front() == u'.') defaultExt.erase(0, 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = MainWindow();
    ofn.lpstrFilter = request.Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = request.InitialDir.empty() ? nullptr : W(request.InitialDir);
    ofn.lpstrTitle = request.Title.empty() ? nullptr : W(request.Title);
    ofn.lpstrDefExt = defaultExt.empty() ? nullptr : W(defaultExt);
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&ofn)) return false;
    fileName = WideString(reinterpret_cast<const char16_t*>(buffer.data()));
    return true;
  }

  int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) override {
    const int result = ::MessageBoxW(MainWindow(), W(text), W(caption), flags);
    return result > 0 ? result : FirstButton(flags);  // no desktop to show it on
  }

  bool WaitForInput(TApplication&) override {
    if (TFormWindow::Windows().empty()) return false;  // nobody to act
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) return false;
    // The dialog keys of a form's window: Tab between tab stops, Enter on the focused button.
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    TFormWindow* form = root != nullptr ? TFormWindow::Of(root) : nullptr;
    if (form == nullptr || !IsDialogMessageW(root, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Where the focus went (Tab, a click), for when the window is activated again; the window
    // may have gone meanwhile.
    if (root != nullptr && (form = TFormWindow::Of(root)) != nullptr) form->NoteFocus();
    return true;
  }

  void FormShown(TCustomForm& form) override {
    TFormWindow* entry = TFormWindow::Of(form);
    if (entry == nullptr) entry = CreateFormWindow(form);
    if (entry == nullptr) return;
    ShowWindow(entry->Window(), form.WindowState() == wsMinimized   ? SW_SHOWMINIMIZED
                                : form.WindowState() == wsMaximized ? SW_SHOWMAXIMIZED
                                                                    : SW_SHOWNORMAL);
    UpdateWindow(entry->Window());
    if (GetActiveWindow() == entry->Window()) entry->RestoreFocus();
  }

  void FormHidden(TCustomForm& form) override {
    if (TFormWindow* entry = TFormWindow::Of(form)) ShowWindow(entry->Window(), SW_HIDE);
  }
};

}  // namespace

bool NativeUIAvailable() { return true; }

TUIDriver& NativeUIDriver() {
  static TWin32UIDriver driver;
  return driver;
}

}  // namespace vlmx
