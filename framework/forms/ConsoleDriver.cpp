#include "framework/forms/ConsoleDriver.h"

#include <iostream>
#include <string>
#include <string_view>

#include "platform/base/Unicode.h"
#include "platform/fs/Files.h"

namespace vlmx {

namespace {

// A typed path as the name it stands for: the blanks around it go, then one pair of quotes
// (single or double) around what is left, as a path pasted from a file manager or a shell
// carries them.
std::string_view TypedPath(std::string_view line) {
  const size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  line = line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
  if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
    line = line.substr(1, line.size() - 2);
  return line;
}

}  // namespace

int FirstButton(uint32_t flags) {
  const uint32_t buttons = flags & mfButtonMask;
  return buttons == mfYesNo || buttons == mfYesNoCancel ? idYes : idOk;
}

TConsoleUIDriver::TConsoleUIDriver() : TConsoleUIDriver(std::cin, std::cout, std::cerr) {}

TConsoleUIDriver::TConsoleUIDriver(std::istream& in, std::ostream& out, std::ostream& err)
    : FIn(in), FOut(out), FErr(err) {}

void TConsoleUIDriver::SetFileAnswers(std::vector<WideString> answers) {
  FAnswers.emplace(answers.begin(), answers.end());
}

void TConsoleUIDriver::AddInput(std::function<void()> action) { FInput.push_back(std::move(action)); }

bool TConsoleUIDriver::OpenFile(const TOpenFileRequest& request, WideString& fileName) {
  WideString answer;
  if (FAnswers) {
    if (FAnswers->empty()) return false;
    answer = std::move(FAnswers->front());
    FAnswers->pop_front();
  } else {
    FOut << WideToUtf8(request.Title) << ": " << std::flush;
    std::string line;
    if (!std::getline(FIn, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    answer = NativeToWide(std::string(TypedPath(line)));  // a file name, as the OS gives names
  }
  if (answer.empty()) return false;
  fileName = ExpandFileName(answer);
  return true;
}

int TConsoleUIDriver::MessageBox(const WideString& text, const WideString& caption, uint32_t flags) {
  if ((flags & mfIconMask) == mfIconError) {
    ++FErrorCount;
    FErr << WideToNative(text) << '\n' << std::flush;
  } else {
    FOut << WideToNative(text) << '\n' << std::flush;
  }
  return FirstButton(flags);
}

bool TConsoleUIDriver::WaitForInput(TApplication& application) {
  if (FInput.empty()) return false;
  std::function<void()> action = std::move(FInput.front());
  FInput.pop_front();
  if (action) action();
  return true;
}

}  // namespace vlmx
