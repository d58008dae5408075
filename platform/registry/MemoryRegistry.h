// TMemoryRegistry: a registry held in memory, for tests, with failures on demand.
//
// Example:
//   using namespace Registry;
//   TMemoryRegistry registry;
//   TRegistryDriverOverride use(registry);
//   registry.FailSetValue(HKEY_CURRENT_USER, u"vellumix3\\pdf", u"Title", ERROR_ACCESS_DENIED);
//   HKEY key = nullptr;  // the code under test:
//   RegCreateKeyExW(HKEY_CURRENT_USER, u"vellumix3\\pdf", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
//                   nullptr, &key, nullptr);
//   const char16_t text[] = u"Report";
//   LSTATUS status =
//       RegSetValueExW(key, u"Title", 0, REG_SZ, reinterpret_cast<const uint8_t*>(text), sizeof text);
//   RegCloseKey(key);
//   if (status != ERROR_ACCESS_DENIED || registry.Failures() != 1) throw std::logic_error("not failed");
//
// The same calls and codes as the hive files (THiveRegistry); nothing is read or written
// anywhere. A failure rule names a key by its path below a predefined key (names joined by '\',
// case ignored) and makes every matching call return its code, changing nothing, until the
// rules are cleared; Failures() counts the calls that failed so. Transactions (Registry.h) take
// part as with the hive files: the hives as they were when the outermost one began come back
// when one ends without Commit.
#pragma once

#include <optional>
#include <vector>

#include "platform/registry/HiveRegistry.h"

namespace vlmx {

namespace Registry {

class TMemoryRegistry : public THiveRegistry {
 public:
  TMemoryRegistry();
  ~TMemoryRegistry() override;

  // RegSetValueEx of that value (any value of the key when valueName is none).
  void FailSetValue(HKEY root, WideStringView keyPath, std::optional<WideString> valueName, LSTATUS code);
  // RegCreateKeyEx of that key, whether it exists or not.
  void FailCreateKey(HKEY root, WideStringView keyPath, LSTATUS code);
  // RegOpenKeyEx of that key (when it exists).
  void FailOpenKey(HKEY root, WideStringView keyPath, LSTATUS code);
  // RegDeleteKey and RegDeleteValue of anything in that key.
  void FailDelete(HKEY root, WideStringView keyPath, LSTATUS code);
  void ClearFailures();
  int Failures();

  // The whole user or machine hive (for checks; hold the result only while no call runs).
  THive& Hive(THiveKind kind) { return kind == THiveKind::User ? *FUser : *FMachine; }

 protected:
  std::shared_ptr<THive> AcquireHive(THiveKind kind) override;
  LSTATUS ReleaseHive(const std::shared_ptr<THive>& hive) override;
  void FlushHive(THive& hive) override;
  LSTATUS InjectedFailure(TOperation operation, THiveKind kind, const WideString& keyPath,
                          WideStringView valueName) override;
  void TransactionBegun() override;
  void CommitHeldChanges() override;
  void DropHeldChanges() override;
  void TransactionEnded() override;
  bool InjectsFailures() override { return !FRules.empty(); }

 private:
  struct TRule {
    TOperation Operation;
    THiveKind Kind;
    WideString Path;
    std::optional<WideString> ValueName;
    LSTATUS Code;
  };
  void AddRule(TOperation operation, HKEY root, WideStringView keyPath, std::optional<WideString> valueName,
               LSTATUS code);

  std::shared_ptr<THive> FUser, FMachine;
  std::optional<THive> FUserBefore, FMachineBefore;  // while a transaction lives
  std::vector<TRule> FRules;
  int FFailures = 0;
};

}  // namespace Registry

}  // namespace vlmx
