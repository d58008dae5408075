/*
 * Keeps the user and machine hives as two objects that live as long as the registry and lends them
 * to the driver base class, so acquiring, releasing and flushing touch no storage. When a
 * transaction begins, both hives are copied whole; dropping the changes puts those contents back,
 * and the end of the transaction frees the copies. Failure rules are turned into hive-relative
 * paths when they are added, and a call asking for an injected failure gets the code of the first
 * rule that matches it.
 */
#include "platform/registry/MemoryRegistry.h"

namespace vlmx {

namespace Registry {

namespace {

// A copy of the hive's keys and values (parsed first), sharing nothing with it.
THive CopyHive(THive& from) {
  from.ParseAll();
  THive to;
  to.FileName = from.FileName;
  to.Preamble = from.Preamble;
  // Pairs of a key and its copy wait on a heap stack, so deep nesting costs no call stack. The raw
  // pointers stay valid while siblings are added, because each key is an object of its own behind
  // a shared pointer.
  std::vector<std::pair<const THiveKey*, THiveKey*>> pending{{from.Root(), to.Root()}};
  while (!pending.empty()) {
    const auto [source, copy] = pending.back();
    pending.pop_back();
    copy->Volatile = source->Volatile;
    copy->IsLink = source->IsLink;
    copy->Class = source->Class;
    copy->LastWrite = source->LastWrite;
    copy->Options = source->Options;
    copy->HasHeader = source->HasHeader;
    // The source's values are already in name order, so each one is appended without a search.
    for (const THiveValue& value : source->Values()) copy->AddParsedValue(value);
    for (const auto& child : source->Children())
      pending.emplace_back(child.get(), copy->FindOrAddChild(child->Name, child->LastWrite));
  }
  return to;
}

}  // namespace

TMemoryRegistry::TMemoryRegistry() : FUser(std::make_shared<THive>()), FMachine(std::make_shared<THive>()) {
  FUser->Preamble = DefaultHivePreamble(THiveKind::User);
  FMachine->Preamble = DefaultHivePreamble(THiveKind::Machine);
  FKeepJournal = false;  // nothing is read back from anywhere
}

TMemoryRegistry::~TMemoryRegistry() = default;

std::shared_ptr<THive> TMemoryRegistry::AcquireHive(THiveKind kind) {
  return kind == THiveKind::User ? FUser : FMachine;
}

LSTATUS TMemoryRegistry::ReleaseHive(const std::shared_ptr<THive>&) { return ERROR_SUCCESS; }

void TMemoryRegistry::FlushHive(THive& hive) { hive.Dirty = false; }

void TMemoryRegistry::TransactionBegun() {
  FUserBefore.emplace(CopyHive(*FUser));
  FMachineBefore.emplace(CopyHive(*FMachine));
}

void TMemoryRegistry::CommitHeldChanges() {}

void TMemoryRegistry::DropHeldChanges() {
  if (!FUserBefore || !FMachineBefore) return;
  // A copy of the snapshot goes in, not the snapshot itself, which stays whole until
  // TransactionEnded frees it.
  ReplaceHiveContent(*FUser, CopyHive(*FUserBefore));
  ReplaceHiveContent(*FMachine, CopyHive(*FMachineBefore));
}

void TMemoryRegistry::TransactionEnded() {
  FUserBefore.reset();
  FMachineBefore.reset();
}

void TMemoryRegistry::AddRule(TOperation operation, HKEY root, WideStringView keyPath,
                              std::optional<WideString> valueName, LSTATUS code) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  WideString path;
  // These two roots are places inside the machine hive, so their rules get that place as a prefix:
  // HKEY_CLASSES_ROOT with ".pdf" becomes "Software\Classes\.pdf".
  if (root == HKEY_CLASSES_ROOT) path = u"Software\\Classes";
  if (root == HKEY_CURRENT_CONFIG) path = u"System\\CurrentControlSet\\Hardware Profiles\\Current";
  size_t pos = 0;
  while (pos < keyPath.size()) {
    size_t next = keyPath.find(u'\\', pos);
    if (next == WideStringView::npos) next = keyPath.size();
    // Empty names are dropped, so "a\\b\" is stored as "a\b" and compares equal to the path of
    // that key.
    if (next > pos) {
      if (!path.empty()) path += u'\\';
      path.append(keyPath.substr(pos, next - pos));
    }
    pos = next + 1;
  }
  FRules.push_back(TRule{operation, root == HKEY_CURRENT_USER ? THiveKind::User : THiveKind::Machine,
                         std::move(path), std::move(valueName), code});
}

void TMemoryRegistry::FailSetValue(HKEY root, WideStringView keyPath, std::optional<WideString> valueName,
                                   LSTATUS code) {
  AddRule(TOperation::SetValue, root, keyPath, std::move(valueName), code);
}

void TMemoryRegistry::FailCreateKey(HKEY root, WideStringView keyPath, LSTATUS code) {
  AddRule(TOperation::Create, root, keyPath, std::nullopt, code);
}

void TMemoryRegistry::FailOpenKey(HKEY root, WideStringView keyPath, LSTATUS code) {
  AddRule(TOperation::Open, root, keyPath, std::nullopt, code);
}

void TMemoryRegistry::FailDelete(HKEY root, WideStringView keyPath, LSTATUS code) {
  // A rule matches exactly one operation, so covering keys and values takes two.
  AddRule(TOperation::DeleteKey, root, keyPath, std::nullopt, code);
  AddRule(TOperation::DeleteValue, root, keyPath, std::nullopt, code);
}

void TMemoryRegistry::ClearFailures() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FRules.clear();
}

int TMemoryRegistry::Failures() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FFailures;
}

LSTATUS TMemoryRegistry::InjectedFailure(TOperation operation, THiveKind kind, const WideString& keyPath,
                                         WideStringView valueName) {
  for (const TRule& rule : FRules) {
    if (rule.Operation != operation || rule.Kind != kind || CompareRegNames(rule.Path, keyPath) != 0)
      continue;
    // A rule without a value name fits every value of the key; one holding an empty name fits only
    // the unnamed value.
    if (rule.ValueName && CompareRegNames(*rule.ValueName, valueName) != 0) continue;
    ++FFailures;
    return rule.Code;
  }
  if (operation == TOperation::DeleteKey) {
    // Deleting a subkey of a key under a delete rule fails too.
    const size_t slash = keyPath.rfind(u'\\');
    // For "a\b" the parent is "a"; a key directly below the hive's root has the empty parent,
    // which a rule on the root itself matches.
    const WideString parent = slash == WideString::npos ? WideString() : keyPath.substr(0, slash);
    for (const TRule& rule : FRules)
      if (rule.Operation == operation && rule.Kind == kind && CompareRegNames(rule.Path, parent) == 0) {
        ++FFailures;
        return rule.Code;
      }
  }
  return ERROR_SUCCESS;
}

}  // namespace Registry

}  // namespace vlmx
