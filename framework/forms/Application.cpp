#include "framework/forms/Application.h"

#include <exception>

#include "framework/forms/Form.h"
#include "framework/forms/UIDriver.h"
#include "platform/base/Unicode.h"
#include "platform/fs/Files.h"

namespace vlmx {

TApplication* Application = nullptr;

namespace {

WideString DefaultTitle() {
  WideString path = ExecutablePath();
  const size_t slash = path.find_last_of(u"/\\");
  if (slash != WideString::npos) path.erase(0, slash + 1);
  const size_t dot = path.rfind(u'.');
  if (dot != WideString::npos && dot > 0) path.erase(dot);
  return path;
}

// The exception in flight as an Exception; false for EAbort, which is never shown.
template <class Handler>
void WithCurrentException(const Handler& handle) {
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    handle(e);
  } catch (const std::exception& e) {
    handle(Exception(std::string_view(e.what())));
  } catch (...) {
    handle(Exception(WideString(u"Unknown exception")));
  }
}

}  // namespace

[[noreturn]] void Abort() { throw EAbort(); }

void ShowExceptionMessage(const Exception& e, const WideString& title) {
  WideString message = e.Message();
  if (!message.empty() && message.back() > u'.') message += u'.';
  UIDriver().MessageBox(message, title, mfOk | mfIconError);
}

void ApplicationHandleException(TObject* sender) {
  if (Application != nullptr) {
    Application->HandleException(sender);
    return;
  }
  WithCurrentException([](const Exception& e) { ShowExceptionMessage(e, DefaultTitle()); });
}

void CallEventHandled(const TNotifyEvent& event, TObject* sender) {
  if (!event) return;
  try {
    event(sender);
  } catch (...) {
    ApplicationHandleException(sender);
  }
}

// ---------------------------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), FPrevious(Application), FTitle(DefaultTitle()) {
  Application = this;
}

TApplication::~TApplication() {
  Destroying();
  DestroyComponents();
  FMainForm = nullptr;
  if (Application == this) Application = FPrevious;
}

void TApplication::Initialize() {}

TComponent* TApplication::CreateForm(const TClassInfo& formClass) {
  TComponent* instance = formClass.CreateComponent(this);
  FormCreated(instance);
  return instance;
}

void TApplication::FormCreated(TComponent* instance) {
  if (FMainForm != nullptr) return;
  if (auto* form = dynamic_cast<TCustomForm*>(instance)) {
    form->HandleNeeded();
    FMainForm = form;
  }
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The message loop

void TApplication::Run() {
  if (FMainForm == nullptr) return;
  FRunning = true;
  struct Running {
    bool& r;
    ~Running() { r = false; }
  } running{FRunning};
  FMainForm->Show();
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::Terminate() { PostQuitMessage(); }

void TApplication::PostQuitMessage() { FQueue.push_back(TMessage{true, nullptr}); }

void TApplication::PostMessage(std::function<void()> message) {
  FQueue.push_back(TMessage{false, std::move(message)});
}

bool TApplication::ProcessMessage() {
  if (FQueue.empty()) return false;
  TMessage message = std::move(FQueue.front());
  FQueue.pop_front();
  if (message.Quit)
    FTerminated = true;
  else if (message.Call)
    message.Call();
  return true;
}

void TApplication::ProcessMessages() {
  while (!FTerminated && ProcessMessage()) {
  }
}

void TApplication::HandleMessage() {
  if (ProcessMessage()) return;
  if (!UIDriver().WaitForInput(*this)) NoMoreInput();
}

void TApplication::NoMoreInput() {
  // The quit message follows whatever the close does, a refusal or an exception included.
  struct QuitAfterwards {
    TApplication& app;
    ~QuitAfterwards() {
      for (const TMessage& m : app.FQueue)
        if (m.Quit) return;
      app.PostQuitMessage();
    }
  } quit{*this};
  if (FMainForm != nullptr) FMainForm->Close();
}

// ---------------------------------------------------------------------------------------------
// Exceptions and message boxes

void TApplication::HandleException(TObject* sender) {
  WithCurrentException([this, sender](const Exception& e) {
    if (FOnException)
      FOnException(sender, e);
    else
      ShowException(e);
  });
}

void TApplication::ShowException(const Exception& e) { ShowExceptionMessage(e, FTitle); }

int TApplication::MessageBox(const WideString& text, const WideString& caption, uint32_t flags) {
  return UIDriver().MessageBox(text, caption.empty() ? FTitle : caption, flags);
}

}  // namespace vlmx
