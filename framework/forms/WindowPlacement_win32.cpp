#include <windows.h>

#include "framework/forms/WindowPlacement.h"

namespace vlmx {

namespace {

constexpr wchar_t kWindowClass[] = L"VellumixFormWindow";

HWND H(THandle window) { return reinterpret_cast<HWND>(window); }

bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

bool NativeWindowsAvailable() { return true; }

THandle CreateNativeWindow(const WideString& caption) {
  if (!RegisterWindowClass()) return 0;
  HWND window = CreateWindowExW(0, kWindowClass, reinterpret_cast<const wchar_t*>(caption.c_str()),
                                WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  return reinterpret_cast<THandle>(window);
}

void DestroyNativeWindow(THandle window) {
  if (window != 0) DestroyWindow(H(window));
}

bool GetNativeWindowPlacement(THandle window, TWindowPlacement& placement) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  if (window == 0 || !GetWindowPlacement(H(window), &wp)) return false;
  placement.Flags = wp.flags;
  placement.ShowCmd = wp.showCmd;
  placement.MinPosition = TPoint{wp.ptMinPosition.x, wp.ptMinPosition.y};
  placement.MaxPosition = TPoint{wp.ptMaxPosition.x, wp.ptMaxPosition.y};
  placement.NormalPosition = TRect{wp.rcNormalPosition.left, wp.rcNormalPosition.top,
                                   wp.rcNormalPosition.right, wp.rcNormalPosition.bottom};
  return true;
}

bool SetNativeWindowPlacement(THandle window, const TWindowPlacement& placement) {
  if (window == 0) return false;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  wp.flags = placement.Flags;
  wp.showCmd = placement.ShowCmd;
  wp.ptMinPosition = POINT{placement.MinPosition.X, placement.MinPosition.Y};
  wp.ptMaxPosition = POINT{placement.MaxPosition.X, placement.MaxPosition.Y};
  const TRect& r = placement.NormalPosition;
  wp.rcNormalPosition = RECT{r.Left, r.Top, r.Right, r.Bottom};
  return SetWindowPlacement(H(window), &wp) != 0;
}

}  // namespace vlmx
