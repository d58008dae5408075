// TScriptedUIDriver: a user interface that follows a script and records what it was shown; the
// test double of the dialogs, the message boxes and the user's actions.
//
//   TScriptedUIDriver ui;
//   TUIDriverScope scope(ui);
//   ui.AddFileAnswer(u"/data/old.xml");     // the next open dialog chooses this file
//   ui.AddFileAnswer(std::nullopt);         // the one after is cancelled
//   ui.AddInput([&] { button->Click(); });  // the message loop's next user action
//   ...
//   ui.MessageBoxes()[0].Text
//
// Without answers left, the dialog is cancelled; without message box results left, a box is
// answered with its first button; without input left, the user has nothing more to do (the
// message loop then closes the main form). Single-threaded.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "framework/forms/UIDriver.h"

namespace vlmx {

class TScriptedUIDriver : public TUIDriver {
 public:
  struct TMessageBoxRecord {
    WideString Text;
    WideString Caption;
    uint32_t Flags = 0;
  };

  void AddFileAnswer(std::optional<WideString> answer);
  void AddMessageBoxResult(int result);
  void AddInput(std::function<void()> action);

  const std::vector<TMessageBoxRecord>& MessageBoxes() const { return FMessageBoxes; }
  const std::vector<TOpenFileRequest>& FileRequests() const { return FFileRequests; }
  int PendingInput() const { return static_cast<int>(FInput.size()); }

  bool OpenFile(const TOpenFileRequest& request, WideString& fileName) override;
  int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) override;
  bool WaitForInput(TApplication& application) override;

 private:
  std::deque<std::optional<WideString>> FAnswers;
  std::deque<int> FResults;
  std::deque<std::function<void()>> FInput;
  std::vector<TMessageBoxRecord> FMessageBoxes;
  std::vector<TOpenFileRequest> FFileRequests;
};

}  // namespace vlmx
