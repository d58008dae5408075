// The window placement record and the operating system's own windows.
//
// TWindowPlacement is the platform's placement record after its length field: flags, show
// command, minimized and maximized positions, normal (restored) rectangle. Every form keeps one
// for its window record (framework/forms/Form.h). Where the platform has real windows (Windows), a
// form may be attached to one; its placement then goes to and comes from that window.
//
// Example (Linux, where there are none):
//   TComponent owner(nullptr);
//   auto* form = new TForm(&owner);
//   THandle w = CreateNativeWindow(u"Settings");  // 0 where there are no real windows
//   form->AttachNativeWindow(w);
//   TWindowPlacement placement{};
//   bool got = form->GetWindowPlacement(placement);  // the real window's, where it is one
//   bool set = form->SetWindowPlacement(placement);  // the real SetWindowPlacement, so
//   form->AttachNativeWindow(0);
//   DestroyNativeWindow(w);
//   if (w != 0 || NativeWindowsAvailable() || !got || !set) throw std::logic_error("not as shown");
//
// On Linux there are none: NativeWindowsAvailable() is false, CreateNativeWindow gives 0 and the
// placement calls fail. Single-threaded: windows belong to the thread that creates them.
#pragma once

#include <cstdint>

#include "platform/base/Types.h"

namespace vlmx {

using THandle = uintptr_t;  // a window handle; 0 is none

// Show commands of a window placement (the platform's values).
inline constexpr uint32_t swHide = 0;
inline constexpr uint32_t swShowNormal = 1;
inline constexpr uint32_t swShowMinimized = 2;
inline constexpr uint32_t swShowMaximized = 3;
inline constexpr uint32_t swShowNoActivate = 4;
inline constexpr uint32_t swShow = 5;
inline constexpr uint32_t swMinimize = 6;
inline constexpr uint32_t swShowMinNoActive = 7;
inline constexpr uint32_t swShowNA = 8;
inline constexpr uint32_t swRestore = 9;
// Flags of a window placement.
inline constexpr uint32_t wpfSetMinPosition = 1;
inline constexpr uint32_t wpfRestoreToMaximized = 2;

struct TWindowPlacement {
  uint32_t Flags = 0;
  uint32_t ShowCmd = swShowNormal;
  TPoint MinPosition{-1, -1};
  TPoint MaxPosition{-1, -1};
  TRect NormalPosition;
  friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

// Whether the platform has real windows.
bool NativeWindowsAvailable();
// A hidden top-level window with that caption; 0 when there are no real windows or the system
// refuses one.
THandle CreateNativeWindow(const WideString& caption);
// Destroys a window made by CreateNativeWindow; nothing for 0.
void DestroyNativeWindow(THandle window);
// The real window's placement; false (placement unchanged) when it can't be queried.
bool GetNativeWindowPlacement(THandle window, TWindowPlacement& placement);
// Applies a placement to the real window; false when the system refuses it.
bool SetNativeWindowPlacement(THandle window, const TWindowPlacement& placement);

}  // namespace vlmx
