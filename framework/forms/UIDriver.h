// The user-interface driver: where the open-file dialog gets its answer, where message boxes go
// and where the message loop gets the user's next action when it has no message to process.
//
// One driver is installed at a time. Without one, a TConsoleUIDriver on the standard streams
// serves (framework/forms/ConsoleDriver.h); tests install a TScriptedUIDriver
// (tests/support/ScriptedDriver.h), a program a driver of its own.
//
// Example:
//   class TAnswerDriver : public TUIDriver {
//    public:
//     bool OpenFile(const TOpenFileRequest&, WideString& fileName) override {
//       fileName = u"/tmp/old.xml";
//       return true;
//     }
//     int MessageBox(const WideString& text, const WideString&, uint32_t flags) override {
//       Shown.push_back(text);
//       return FirstButton(flags);
//     }
//     bool WaitForInput(TApplication&) override { return false; }  // no user: the loop ends
//     std::vector<WideString> Shown;
//   };
//   TAnswerDriver driver;
//   {
//     TUIDriverScope scope(driver);  // installed until the scope ends
//     ShowMessage(u"hello");
//   }
//   if (driver.Shown != std::vector<WideString>{u"hello"}) throw std::logic_error("not shown");
//
// The driver is not owned by the platform and must outlive its installation. Single-threaded.
#pragma once

#include <cstdint>

#include "platform/base/Types.h"

namespace vlmx {

class TApplication;
class TCustomForm;

// Message box flags and results (the platform's values).
inline constexpr uint32_t mfOk = 0x00;
inline constexpr uint32_t mfOkCancel = 0x01;
inline constexpr uint32_t mfYesNoCancel = 0x03;
inline constexpr uint32_t mfYesNo = 0x04;
inline constexpr uint32_t mfButtonMask = 0x0F;
inline constexpr uint32_t mfIconError = 0x10;
inline constexpr uint32_t mfIconQuestion = 0x20;
inline constexpr uint32_t mfIconWarning = 0x30;
inline constexpr uint32_t mfIconInformation = 0x40;
inline constexpr uint32_t mfIconMask = 0xF0;

inline constexpr int idOk = 1;
inline constexpr int idCancel = 2;
inline constexpr int idYes = 6;
inline constexpr int idNo = 7;

// What an open-file dialog shows.
struct TOpenFileRequest {
  WideString Title;
  WideString Filter;  // "description|pattern|description|pattern..."
  WideString DefaultExt;
  WideString InitialDir;
  WideString FileName;  // the initial file name
};

class TUIDriver {
 public:
  virtual ~TUIDriver() = default;

  // The open-file dialog: true with the chosen file's full name, false when cancelled.
  virtual bool OpenFile(const TOpenFileRequest& request, WideString& fileName) = 0;
  // Shows a message box and gives the button chosen (idOk, idCancel, idYes, idNo).
  virtual int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) = 0;
  // The message loop has nothing to do: perform the user's next action (a click...) and return
  // true, or return false when the user has nothing more to do (the main window gets closed).
  virtual bool WaitForInput(TApplication& application) = 0;
  // A form became visible (after its OnShow) or invisible (after its OnHide). Nothing by default;
  // a driver with real windows shows and hides the form's window.
  virtual void FormShown(TCustomForm& /*form*/) {}
  virtual void FormHidden(TCustomForm& /*form*/) {}
};

// The installed driver, or the console driver on the standard streams when none is installed.
TUIDriver& UIDriver();
// Installs driver (nullptr: back to the console driver); returns the previously installed one.
TUIDriver* SetUIDriver(TUIDriver* driver);

// Installs a driver for the lifetime of the scope and then puts the previous one back.
class TUIDriverScope {
 public:
  explicit TUIDriverScope(TUIDriver& driver) : FPrevious(SetUIDriver(&driver)) {}
  ~TUIDriverScope() { SetUIDriver(FPrevious); }
  TUIDriverScope(const TUIDriverScope&) = delete;
  TUIDriverScope& operator=(const TUIDriverScope&) = delete;

 private:
  TUIDriver* FPrevious;
};

}  // namespace vlmx
