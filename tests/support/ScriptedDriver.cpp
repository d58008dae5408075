/*
 * Plays a script in place of a user. The Add calls fill separate queues for file dialogs, message
 * boxes and input, and each override takes the front entry of its own, so order counts only within
 * a queue. Dialogs and boxes are recorded even when their queue is empty.
 */
#include "support/ScriptedDriver.h"

#include "framework/forms/ConsoleDriver.h"

namespace vlmx {

void TScriptedUIDriver::AddFileAnswer(std::optional<WideString> answer) {
  FAnswers.push_back(std::move(answer));
}

void TScriptedUIDriver::AddMessageBoxResult(int result) { FResults.push_back(result); }

void TScriptedUIDriver::AddInput(std::function<void()> action) { FInput.push_back(std::move(action)); }

bool TScriptedUIDriver::OpenFile(const TOpenFileRequest& request, WideString& fileName) {
  FFileRequests.push_back(request);
  if (FAnswers.empty()) return false;
  std::optional<WideString> answer = std::move(FAnswers.front());
  FAnswers.pop_front();
  if (!answer) return false;
  fileName = *answer;
  return true;
}

int TScriptedUIDriver::MessageBox(const WideString& text, const WideString& caption, uint32_t flags) {
  FMessageBoxes.push_back(TMessageBoxRecord{text, caption, flags});
  if (FResults.empty()) return FirstButton(flags);
  const int result = FResults.front();
  FResults.pop_front();
  return result;
}

bool TScriptedUIDriver::WaitForInput(TApplication& application) {
  if (FInput.empty()) return false;
  // Taken off the queue before it runs, since the action may add input or lead back here.
  std::function<void()> action = std::move(FInput.front());
  FInput.pop_front();
  if (action) action();
  return true;
}

}  // namespace vlmx
