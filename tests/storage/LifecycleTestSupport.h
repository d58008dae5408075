// Test doubles for the storage lifecycle: a storage data back end held in memory, an encryptor
// and a client, all writing what happens to them into one log.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Unicode.h"
#include "storage/core/rsEncryptor.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageClient.h"
#include "storage/core/rsStorageData.h"
#include "storage/rsStorageClasses.h"
#include "support/TreeText.h"

using namespace vlmx;

inline std::vector<std::string>& LcLog() {
  static std::vector<std::string> log;
  return log;
}

inline std::string Utf8(const WideString& s) { return WideToUtf8(s); }

inline std::string StatesText(TrsStorageStates states) {
  static const char* const names[] = {"Clearing", "Loading", "Merging", "Saving", "SavingChanges"};
  std::string text;
  for (int i = 0; i < 5; ++i) {
    if (!states.Contains(static_cast<TrsStorageState>(i))) continue;
    if (!text.empty()) text += ",";
    text += names[i];
  }
  return "[" + text + "]";
}

// A back end whose medium is a list of (key path, text) pairs. A load writes them into the
// storage; a save records the storage's keys as TreeText gives them (support/TreeText.h).
class TLogMemoryData : public TrsStorageData {
  VLMX_CLASS(TLogMemoryData, TrsStorageData)

 public:
  explicit TLogMemoryData(TComponent* owner) : TrsStorageData(owner) {}

  std::vector<std::pair<WideString, WideString>> Medium;
  std::vector<std::string> Saved;  // the tree the last save wrote
  int Loads = 0, Saves = 0;
  bool FailLoad = false, FailSave = false;  // raise after the first key

  // Progress, as a back end reports it.
  void Step(int count, int current) {
    ProgressItemCount = count;
    ProgressItemCurrent = current;
    DoProgress();
  }

 protected:
  void DoLoad() override {
    ++Loads;
    TrsStorage* s = Storage();
    LcLog().push_back("data.DoLoad root=" + Utf8(s->RootSection()) +
                      " states=" + StatesText(s->CurrentStates()));
    for (const auto& [path, text] : Medium) {
      s->WriteString(path, text);
      if (FailLoad) throw std::runtime_error("load failed");
    }
  }
  void DoSave() override {
    ++Saves;
    TrsStorage* s = Storage();
    LcLog().push_back("data.DoSave root=" + Utf8(s->RootSection()) +
                      " states=" + StatesText(s->CurrentStates()));
    Saved = TreeText(*s);
    if (FailSave) throw std::runtime_error("save failed");
  }
};

// Records its two steps; with Hide set it replaces the tree by one key while it is encrypted.
class TLogEncryptor : public TrsEncryptor {
  VLMX_CLASS(TLogEncryptor, TrsEncryptor)

 public:
  explicit TLogEncryptor(TComponent* owner) : TrsEncryptor(owner) {}
  bool Hide = false;

  void DoEncrypt() override {
    LcLog().push_back("DoEncrypt");
    if (Hide) {
      FHidden.clear();
      for (int i = 0; i < Storage()->TotalKeyCount(); ++i) {
        Storage()->KeyWrapper().PKeyItem = Storage()->KeyItemAt(i);
        FHidden.emplace_back(Storage()->KeyWrapper().FullName(), Storage()->KeyWrapper().AsString());
      }
      Storage()->ClearAll();
      Storage()->WriteString(u"\\", u"secret");
    }
  }
  void DoDecrypt() override {
    LcLog().push_back("DoDecrypt");
    if (Hide && Storage()->KeyExist(u"\\")) {
      Storage()->ClearAll();
      for (const auto& [path, text] : FHidden) Storage()->WriteString(path, text);
    }
  }

 private:
  std::vector<std::pair<WideString, WideString>> FHidden;
};

// Logs the notifications it subscribed to as "note <code>:<wparam>".
class TLogClient : public TrsStorageClient {
  VLMX_CLASS(TLogClient, TrsStorageClient)

 public:
  explicit TLogClient(TComponent* owner) : TrsStorageClient(owner) {}
  void Want(TrsClientNotifications codes) { FNotifications = codes; }
  std::vector<std::string> Notes;

  void StorageNotification(TrsClientNotification code, uintptr_t wparam, intptr_t lparam) override {
    std::string note = "note " + std::to_string(static_cast<int>(code));
    if (wparam != 0) note += ":" + Utf8(*reinterpret_cast<const WideString*>(wparam));
    if (lparam != 0) note += " lparam!";
    Notes.push_back(note);
    LcLog().push_back(note);
  }
};

inline void RegisterLifecycleTestClasses() {
  rsRegisterStorageClasses();
  RegisterClasses<TLogMemoryData, TLogEncryptor, TLogClient>();
}

// The storage's and the data's events into the log.
inline void LogEvents(TrsStorage& s, TrsStorageData& d) {
  auto entry = [](const char* what, TrsStorage* storage) {
    return std::string(what) + " root=" + Utf8(storage->RootSection());
  };
  s.SetOnBeforeLoad([&s, entry](TObject* sender) {
    EXPECT_EQ(sender, &s);
    LcLog().push_back(entry("storage.OnBeforeLoad", &s));
  });
  s.SetOnAfterLoad([&s, entry](TObject*) { LcLog().push_back(entry("storage.OnAfterLoad", &s)); });
  s.SetOnBeforeSave([&s, entry](TObject*) { LcLog().push_back(entry("storage.OnBeforeSave", &s)); });
  s.SetOnAfterSave([&s, entry](TObject*) { LcLog().push_back(entry("storage.OnAfterSave", &s)); });
  d.SetOnBeforeLoad([&d](TObject* sender) {
    EXPECT_EQ(sender, &d);
    LcLog().push_back("data.OnBeforeLoad");
  });
  d.SetOnAfterLoad([&s, entry](TObject*) { LcLog().push_back(entry("data.OnAfterLoad", &s)); });
  d.SetOnBeforeSave([&s, entry](TObject*) { LcLog().push_back(entry("data.OnBeforeSave", &s)); });
  d.SetOnAfterSave([&s, entry](TObject*) { LcLog().push_back(entry("data.OnAfterSave", &s)); });
}
