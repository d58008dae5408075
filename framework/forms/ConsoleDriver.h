// TConsoleUIDriver: the user interface of a program run from a command line, where dialogs and
// message boxes have no place.
//
// Example:
//   std::istringstream in("  \"my file.xml\"\n");
//   std::ostringstream out, err;
//   TConsoleUIDriver console(in, out, err);  // TConsoleUIDriver(): standard input, output and error
//   TUIDriverScope scope(console);
//   TComponent owner(nullptr);
//   auto* dialog = new TOpenDialog(&owner);
//   dialog->SetTitle(u"Select a file");
//   bool chosen = dialog->Execute();  // prints "Select a file: ", reads a line: "my file.xml"
//   WideString name = dialog->FileName();  // made absolute
//   bool again = dialog->Execute();        // prints the title again; the end of the input: cancelled
//   console.SetFileAnswers({u"a.xml"});    // the open dialog's answers, in order, instead
//   bool answered = dialog->Execute();
//   // console.AddInput(action): what the "user" does, in order, when the message loop asks
//   if (!chosen || again || !answered || out.str() != "Select a file: Select a file: " ||
//       name != ExpandFileName(u"my file.xml") || dialog->FileName() != ExpandFileName(u"a.xml"))
//     throw std::logic_error("not as shown");
//
// The open-file dialog takes the next of the answers given with SetFileAnswers (a relative name
// is made absolute against the current folder, as a dialog gives full names) and cancels once
// they are used up. Without SetFileAnswers it prints the dialog's title and ": " to the output
// and reads one line from the input: the blanks around the path and then one pair of quotes
// around it (single or double, as a pasted path carries them) are removed; an empty answer or
// the end of the input cancels.
// Message boxes print their text and a line break: boxes with the error icon to the error
// stream, which counts them (ErrorCount), all others to the output; the first button is the
// answer. The message loop's input is the queue of actions given with AddInput; once it is
// empty the user has nothing more to do. Text is written and read as UTF-8. Single-threaded.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

#include "framework/forms/UIDriver.h"

namespace vlmx {

class TConsoleUIDriver : public TUIDriver {
 public:
  TConsoleUIDriver();  // std::cin, std::cout, std::cerr
  TConsoleUIDriver(std::istream& in, std::ostream& out, std::ostream& err);

  void SetFileAnswers(std::vector<WideString> answers);
  void AddInput(std::function<void()> action);
  // Message boxes with the error icon shown so far.
  int ErrorCount() const { return FErrorCount; }

  bool OpenFile(const TOpenFileRequest& request, WideString& fileName) override;
  int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) override;
  bool WaitForInput(TApplication& application) override;

 private:
  std::istream& FIn;
  std::ostream& FOut;
  std::ostream& FErr;
  std::optional<std::deque<WideString>> FAnswers;
  std::deque<std::function<void()>> FInput;
  int FErrorCount = 0;
};

// The first button of a message box with these flags: idYes for the yes/no kinds, else idOk.
int FirstButton(uint32_t flags);

}  // namespace vlmx
