// Windows: the forms' real windows, the system's open-file dialog and message boxes, and the
// system's message loop.
#include <windows.h>
// after windows.h, which it needs
#include <commdlg.h>
#undef MessageBox
#undef GetObject
#undef PostMessage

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

const wchar_t* W(const WideString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

bool RegisterFormClass() {
  static const bool registered = [] {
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

HFONT CreateControlFont(const TFont* font) {
  const bool bold = font->Style().Contains(fsBold);
  const bool italic = font->Style().Contains(fsItalic);
  return CreateFontW(font->Height(), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, W(font->Name()));
}

// The real window of one form, owned by the form, so it goes with it: the top-level window, its
// child controls and their fonts.
class TFormWindow : public TComponent {
 public:
  TFormWindow(TCustomForm& form, HWND window) : TComponent(&form), FForm(form), FWindow(window) {}
  ~TFormWindow() override {
    Windows().erase(FWindow);
    FForm.AttachNativeWindow(0);
    DestroyWindow(FWindow);
    for (HFONT font : FFonts) DeleteObject(font);
  }

  HWND Window() const { return FWindow; }
  TCustomForm& Form() const { return FForm; }
  void AddControl(TControl* control, HFONT font) {
    FControls.push_back(control);
    if (font != nullptr) FFonts.push_back(font);
  }
  TControl* ControlOf(UINT_PTR id) const {
    return id >= kFirstControlId && id - kFirstControlId < FControls.size() ? FControls[id - kFirstControlId]
                                                                            : nullptr;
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

 private:
  TCustomForm& FForm;
  HWND FWindow;
  std::vector<TControl*> FControls;
  std::vector<HFONT> FFonts;
};

// Work for the application's message loop; none without an application.
void Post(std::function<void()> action) {
  if (Application != nullptr)
    Application->PostMessage(std::move(action));
  else
    action();
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto found = TFormWindow::Windows().find(window);
  TFormWindow* entry = found != TFormWindow::Windows().end() ? found->second : nullptr;
  if (entry != nullptr) {
    switch (message) {
      case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
          if (TControl* control = entry->ControlOf(LOWORD(wparam))) {
            Post([control] { control->NativeClick(); });
            return 0;
          }
        }
        break;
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

TFormWindow* CreateFormWindow(TCustomForm& form) {
  if (!RegisterFormClass()) return nullptr;
  const DWORD style = WindowStyle(form);
  RECT frame{0, 0, form.ClientWidth(), form.ClientHeight()};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int left = form.Left(), top = form.Top();
  const TPosition position = form.Position();
  if (position == poScreenCenter || position == poDesktopCenter || position == poMainFormCenter ||
      position == poOwnerFormCenter) {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    left = work.left + (work.right - work.left - width) / 2;
    top = work.top + (work.bottom - work.top - height) / 2;
  } else if (position == poDefault || position == poDefaultPosOnly) {
    left = CW_USEDEFAULT;
    top = CW_USEDEFAULT;
  }
  HWND window = CreateWindowExW(0, kFormClass, W(form.Title()), style, left, top, width, height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return nullptr;
  auto* entry = new TFormWindow(form, window);
  TFormWindow::Windows()[window] = entry;
  form.AttachNativeWindow(reinterpret_cast<THandle>(window));
  UINT_PTR id = kFirstControlId;
  for (int i = 0; i < form.ControlCount(); ++i) {
    TControl* control = form.Controls(i);
    const TNativeControlKind kind = control->NativeKind();
    if (!control->Visible() || kind == TNativeControlKind::None) continue;
    const bool button = kind == TNativeControlKind::Button;
    HWND child = CreateWindowExW(button ? 0 : WS_EX_STATICEDGE, button ? L"BUTTON" : L"STATIC",
                                 W(control->NativeText()),
                                 WS_CHILD | WS_VISIBLE | (button ? (WS_TABSTOP | BS_PUSHBUTTON) : SS_CENTER),
                                 control->Left(), control->Top(), control->Width(), control->Height(), window,
                                 reinterpret_cast<HMENU>(id), GetModuleHandleW(nullptr), nullptr);
    if (child == nullptr) continue;
    HFONT font = CreateControlFont(control->Font());
    if (font != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    entry->AddControl(control, font);
    ++id;
  }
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
    TranslateMessage(&message);
    DispatchMessageW(&message);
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
