#include "framework/forms/WindowPlacement.h"

namespace vlmx {

// No real windows on this platform: forms keep their window records only.

bool NativeWindowsAvailable() { return false; }

THandle CreateNativeWindow(const WideString&) { return 0; }

void DestroyNativeWindow(THandle) {}

bool GetNativeWindowPlacement(THandle, TWindowPlacement&) { return false; }

bool SetNativeWindowPlacement(THandle, const TWindowPlacement&) { return false; }

}  // namespace vlmx
