// TApplication: the program's application object. It creates and owns the forms, runs the
// message loop and shows the message of an exception nobody handled.
//
// Example:
//   class TMainForm : public TForm {
//     VLMX_CLASS(TMainForm, TForm)
//    public:
//     explicit TMainForm(TComponent* owner) : TForm(owner) {
//       InitializeForm(u"object MainForm: TMainForm\nend\n");
//     }
//   };
//   RegisterClasses<TMainForm>();
//   std::istringstream in;
//   std::ostringstream out, err;
//   TConsoleUIDriver console(in, out, err);  // the user has nothing to do
//   TUIDriverScope scope(console);
//   TApplication application(nullptr);  // becomes Application
//   Application->Initialize();
//   Application->SetMainFormOnTaskBar(true);
//   TMainForm* mainform = nullptr;
//   Application->CreateForm(mainform);  // the first form created is the main form
//   Application->Run();                 // until the main form closes or Terminate
//   if (mainform == nullptr || Application->MainForm() != mainform) throw std::logic_error("not run");
//
// The message loop (Run) shows the main form (minimized when its WindowState says so), then
// processes posted messages; when there is none it asks the user-interface driver
// (framework/forms/UIDriver.h) for the user's next action. Terminate posts the quit message: the
// loop ends when it meets it, so a Terminate called while the main form is being created ends
// the loop right after the form is shown. When the driver has no more input, the main form is
// closed; the loop then ends even if the form refuses to close, as no user is left to close it
// later. An exception that leaves a message or an action goes to HandleException and the loop
// goes on. Run returns at once without a main form.
//
// HandleException (called inside a catch block) ignores EAbort, passes other exceptions to
// OnException when set and otherwise shows them (ShowException): a message box with the
// application's title, the error icon and the exception's message, to which a "." is appended
// when its last character comes after "." in code order (the platform's convention).
//
// Application points at the newest TApplication alive (nullptr before the first); destroying
// one frees its forms (each hears OnHide when visible and OnDestroy) and then puts the previous
// one back. Single-threaded.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <type_traits>

#include "framework/components/Component.h"
#include "platform/base/Exceptions.h"

namespace vlmx {

class TCustomForm;

// The silent exception: HandleException shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception(WideString(u"Operation aborted")) {}
  using Exception::Exception;
};
[[noreturn]] void Abort();

using TExceptionEvent = std::function<void(TObject* sender, const Exception& e)>;

class TApplication : public TComponent {
  VLMX_CLASS(TApplication, TComponent)

 public:
  explicit TApplication(TComponent* owner = nullptr);
  ~TApplication() override;

  void Initialize();
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool v) { FMainFormOnTaskBar = v; }
  // The executable's name without folder and extension until set.
  const WideString& Title() const { return FTitle; }
  void SetTitle(const WideString& v) { FTitle = v; }
  TCustomForm* MainForm() const { return FMainForm; }

  // Creates a form (or data module) of class T owned by the application; reference points at it
  // once it is created (nullptr when its creation raised, which leaves CreateForm). The first
  // form created becomes the main form; its window is created.
  template <class T>
  void CreateForm(T*& reference) {
    static_assert(std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*>);
    reference = nullptr;
    T* instance = new T(this);
    reference = instance;
    FormCreated(instance);
  }
  TComponent* CreateForm(const TClassInfo& formClass);

  void Run();
  void Terminate();  // posts the quit message
  bool Terminated() const { return FTerminated; }
  bool Running() const { return FRunning; }

  // The message queue.
  void PostQuitMessage();
  void PostMessage(std::function<void()> message);
  bool ProcessMessage();   // processes one message; false when the queue was empty
  void ProcessMessages();  // processes messages until the queue is empty or the quit message
  void HandleMessage();    // one message, or else the driver's next input

  void HandleException(TObject* sender);
  void ShowException(const Exception& e);
  const TExceptionEvent& OnException() const { return FOnException; }
  void SetOnException(const TExceptionEvent& e) { FOnException = e; }

  // A message box through the user-interface driver; the caption defaults to the title.
  int MessageBox(const WideString& text, const WideString& caption = {}, uint32_t flags = 0);

  // The application window's minimized state.
  bool IsIconic() const { return FIconic; }
  void Minimize() { FIconic = true; }
  void Restore() { FIconic = false; }

  void Notification(TComponent* component, TOperation operation) override;

 private:
  void FormCreated(TComponent* instance);
  void NoMoreInput();

  struct TMessage {
    bool Quit = false;
    std::function<void()> Call;
  };

  TApplication* FPrevious = nullptr;
  WideString FTitle;
  bool FMainFormOnTaskBar = false;
  TCustomForm* FMainForm = nullptr;
  std::deque<TMessage> FQueue;
  bool FTerminated = false;
  bool FRunning = false;
  bool FIconic = false;
  TExceptionEvent FOnException;
};

extern TApplication* Application;

// Application->HandleException(sender), or without an application the same handling with the
// default title. Call it inside a catch block.
void ApplicationHandleException(TObject* sender);
// Calls event(sender) when it is assigned; an exception leaving it goes to
// ApplicationHandleException instead of the caller. Forms and data modules raise their OnCreate
// and OnDestroy this way.
void CallEventHandled(const TNotifyEvent& event, TObject* sender);
// The message box ShowException shows, for the given title.
void ShowExceptionMessage(const Exception& e, const WideString& title);

}  // namespace vlmx
