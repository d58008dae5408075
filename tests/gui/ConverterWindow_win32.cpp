// converter_window.exe: the registry converter's windowed run with its window held on the
// screen, for the window test's screenshot (tests/gui/updater_window.sh); the program itself
// shows its minimized window only for the moment its run takes.
//
// The run is the program's own (RunRegUpdaterWindowed on the system's user interface), under a
// user-interface driver that passes everything on and, once a form is shown, writes the file
// "shown" into the folder named by VLMX_HOLD_DIR, then goes on processing the window's messages
// until the file "release" appears there (at most two minutes). Without VLMX_HOLD_DIR it holds
// nothing.
#include <windows.h>

#include <string>

#include "apps/regupdate/RegUpdater.h"
#include "framework/forms/NativeUI.h"

namespace vlmx {
namespace {

bool Exists(const std::wstring& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

class THoldingDriver : public TUIDriver {
 public:
  THoldingDriver(TUIDriver& system, std::wstring folder) : FSystem(system), FFolder(std::move(folder)) {}

  bool OpenFile(const TOpenFileRequest& request, WideString& fileName) override {
    return FSystem.OpenFile(request, fileName);
  }
  int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) override {
    return FSystem.MessageBox(text, caption, flags);
  }
  bool WaitForInput(TApplication& application) override { return FSystem.WaitForInput(application); }
  void FormHidden(TCustomForm& form) override { FSystem.FormHidden(form); }

  void FormShown(TCustomForm& form) override {
    FSystem.FormShown(form);
    if (FFolder.empty()) return;
    HANDLE shown = CreateFileW((FFolder + L"\\shown").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (shown != INVALID_HANDLE_VALUE) CloseHandle(shown);
    const std::wstring release = FFolder + L"\\release";
    for (int i = 0; i < 1200 && !Exists(release); ++i) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }

 private:
  TUIDriver& FSystem;
  std::wstring FFolder;
};

}  // namespace

int RunConverterHeld() {
  const wchar_t* folder = _wgetenv(L"VLMX_HOLD_DIR");
  THoldingDriver driver(NativeUIDriver(), folder != nullptr ? folder : L"");
  TUIDriverScope scope(driver);
  return RunRegUpdaterWindowed();
}

}  // namespace vlmx

extern "C" int __stdcall wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) { return vlmx::RunConverterHeld(); }
