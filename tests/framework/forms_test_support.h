// Helpers of the forms and controls tests: an event log, owning pointers that free through
// Free(), and a logging component that design data can create.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/components/Component.h"
#include "framework/rtti/ClassInfo.h"
#include "platform/base/Unicode.h"

using namespace vlmx;

inline std::vector<std::string>& FormLog() {
  static std::vector<std::string> log;
  return log;
}

inline void Note(const std::string& s) { FormLog().push_back(s); }

struct FreeDeleter {
  void operator()(TObject* o) const { Free(o); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

inline std::string U8(const WideString& s) { return WideToUtf8(s); }

// Logs its naming, its property assignments, the resolution of its reference and Loaded.
class TLogPart : public TComponent {
  VLMX_CLASS(TLogPart, TComponent)

 public:
  explicit TLogPart(TComponent* owner) : TComponent(owner) {}
  ~TLogPart() override { Note("free " + U8(Name())); }
  static void Publish(TPublished<TLogPart>& p) {
    p.Property(u"Note", &TLogPart::NoteText, &TLogPart::SetNoteText);
    p.Property(u"Link", &TLogPart::Link, &TLogPart::SetLink);
  }
  void SetName(const WideString& name) override {
    TComponent::SetName(name);
    Note("name " + U8(name));
  }
  const WideString& NoteText() const { return FNote; }
  void SetNoteText(const WideString& v) {
    FNote = v;
    Note("note " + U8(Name()) + "=" + U8(v));
  }
  TComponent* Link() const { return FLink; }
  void SetLink(TComponent* v) {
    if (FLink != nullptr) FLink->RemoveFreeNotification(this);
    FLink = v;
    if (v != nullptr) v->FreeNotification(this);
    Note("link " + U8(Name()) + "->" + (v ? U8(v->Name()) : "nil"));
  }
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FLink) FLink = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    Note("loaded " + U8(Name()));
  }

 private:
  WideString FNote;
  TComponent* FLink = nullptr;
};
