/*
 * Carries out the Win32 registry calls on hives held in memory, while a derived driver supplies,
 * releases and writes those hives. A call takes FLock, resolves its HKEY to a hive and key, walks
 * the subkey path and reads or changes the tree. A change first asks BeforeChange, then marks the
 * hive dirty and, with FKeepJournal set, is recorded for replay. OpenHandles counts the handles on
 * a hive and its use by a running call; at zero the hive goes back to the driver. Transactions
 * nest by a counter, and only the outermost commit writes.
 */
#include "platform/registry/HiveRegistry.h"

#include <algorithm>
#include <vector>

namespace vlmx {

namespace Registry {

namespace {

const HKEY kPredefined[] = {HKEY_CLASSES_ROOT,     HKEY_CURRENT_USER,   HKEY_LOCAL_MACHINE, HKEY_USERS,
                            HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};

// HKEY_USERS, HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA count as predefined too, though Resolve has
// no hive for them and answers ERROR_FILE_NOT_FOUND.
bool IsPredefined(HKEY key) {
  return std::find(std::begin(kPredefined), std::end(kPredefined), key) != std::end(kPredefined);
}

// The names of a subkey path; ERROR_BAD_PATHNAME for a leading '\', ERROR_INVALID_PARAMETER for
// a name longer than Win32 allows. Empty names between separators are skipped, as Windows does.
LSTATUS SplitPath(const WideChar* subKey, std::vector<WideStringView>& names) {
  // The views point into subKey, which must outlive names.
  names.clear();
  if (subKey == nullptr || subKey[0] == 0) return ERROR_SUCCESS;
  if (subKey[0] == u'\\') return ERROR_BAD_PATHNAME;
  const WideStringView path(subKey);
  size_t pos = 0;
  // With two separators between Software and App, Software is 0 to 8, the empty stretch at 9 is
  // skipped and App starts at 10.
  while (pos <= path.size()) {
    size_t next = path.find(u'\\', pos);
    if (next == WideStringView::npos) next = path.size();
    if (next > pos) {
      if (next - pos > MaxKeyNameLength) return ERROR_INVALID_PARAMETER;
      names.push_back(path.substr(pos, next - pos));
    }
    pos = next + 1;
  }
  return ERROR_SUCCESS;
}

void AppendPath(WideString& path, WideStringView name) {
  if (!path.empty()) path += u'\\';
  path += name;
}

}  // namespace

// ---- Handles ----------------------------------------------------------------------------------

// A key a call works on: a handle's, or a predefined key's taken for the call (given back when
// the call ends, with Finish when it ends normally).
class THiveRegistry::TResolved {
 public:
  explicit TResolved(THiveRegistry& owner) : FOwner(owner) {}
  // Early returns and exceptions end here. The result of the release is dropped, since the call
  // already has a failure to report.
  ~TResolved() {
    if (Temporary) Give();
  }
  TResolved(const TResolved&) = delete;
  TResolved& operator=(const TResolved&) = delete;

  LSTATUS Finish(LSTATUS rc) {
    if (!Temporary) return rc;
    // Cleared before Give, so that the destructor can't lower the count a second time.
    Temporary = false;
    const LSTATUS released = Give();
    // The call's own error wins. A change under a predefined key that worked in memory can still
    // return the driver's write error from here.
    return rc == ERROR_SUCCESS ? released : rc;
  }

  // The handle's entry (stable while the call holds the lock), or Own for a predefined key.
  THandle* H = nullptr;
  THandle Own;
  bool Temporary = false;

 private:
  LSTATUS Give() {
    if (--H->Hive->OpenHandles == 0) return FOwner.ReleaseHive(H->Hive);
    return ERROR_SUCCESS;
  }
  THiveRegistry& FOwner;
};

THiveRegistry::~THiveRegistry() = default;

// The default has nothing to ask. An override may throw to refuse the change, so callers ask
// before they touch the tree.
void THiveRegistry::BeforeChange(THive&) {}

// No failure by default. Callers that would have to build a key path for it check InjectsFailures
// first, so ordinary calls don't pay for the path.
LSTATUS THiveRegistry::InjectedFailure(TOperation, THiveKind, const WideString&, WideStringView) {
  return ERROR_SUCCESS;
}

// Turns an HKEY into out.H. An ordinary handle gives its entry in FHandles; a predefined key
// acquires its hive and walks from the root to its base path, whose missing keys are made only
// with createBase, as CreateKey asks. On an error out may already hold a hive, which its
// destructor gives back.
LSTATUS THiveRegistry::Resolve(HKEY key, bool createBase, TResolved& out) {
  if (!IsPredefined(key)) {
    const auto it = FHandles.find(reinterpret_cast<uintptr_t>(key));
    if (it == FHandles.end()) return ERROR_INVALID_HANDLE;
    out.H = &it->second;
    // out.H is set for a deleted key too, which lets FlushKey still reach the hive.
    return out.H->Key->Deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
  }
  THiveKind kind = THiveKind::Machine;
  const WideChar* base = nullptr;
  if (key == HKEY_CURRENT_USER)
    kind = THiveKind::User;
  else if (key == HKEY_CLASSES_ROOT)
    base = u"Software\\Classes";
  else if (key == HKEY_CURRENT_CONFIG)
    base = u"System\\CurrentControlSet\\Hardware Profiles\\Current";
  else if (key != HKEY_LOCAL_MACHINE)
    return ERROR_FILE_NOT_FOUND;
  out.H = &out.Own;
  out.H->Hive = AcquireHive(kind);
  // Counts like an open handle for the length of the call. Temporary is set only after this, so a
  // throw from AcquireHive leaves nothing to give back.
  ++out.H->Hive->OpenHandles;
  out.Temporary = true;
  out.H->Kind = kind;
  out.H->Access = KEY_ALL_ACCESS;
  std::shared_ptr<THiveKey> node = out.H->Hive->SharedRoot();
  std::vector<WideStringView> names;
  SplitPath(base, names);
  for (WideStringView name : names) {
    THiveKey* child = node->FindChild(name);
    if (child == nullptr) {
      if (!createBase) return ERROR_FILE_NOT_FOUND;
      // This and ValidateAll can throw, so both come before the hive is marked dirty and the key
      // is added.
      BeforeChange(*out.H->Hive);
      out.H->Hive->ValidateAll();
      Changed(*out.H->Hive);
      child = node->FindOrAddChild(name, FileTimeNow());
      if (FKeepJournal) out.H->Hive->Journal.CreateKey(*child, nullptr);
    }
    node = node->SharedChild(child);
  }
  out.H->Key = std::move(node);
  return ERROR_SUCCESS;
}

HKEY THiveRegistry::NewHandle(const TResolved& from, std::shared_ptr<THiveKey> key, REGSAM access) {
  // The WOW64 flags choose a 32-bit or 64-bit view on Windows; here both lead to the same keys, so
  // the flags are not kept among the access rights.
  THandle handle{from.H->Hive, std::move(key), from.H->Kind, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
  while (FHandles.count(FNextHandle) != 0) FNextHandle += 4;
  const uintptr_t id = FNextHandle;
  FNextHandle += 4;
  // Ids go up by 4 and start over: after 0x6FFFFFFC comes 0x1000, well below the values of the
  // predefined keys. Ids still in use are skipped by the loop above.
  if (FNextHandle >= 0x70000000) FNextHandle = 0x1000;
  FHandles.emplace(id, std::move(handle));
  // For a predefined key of a hive with no other handles the count goes from 1 to 2 here and back
  // to 1 in Finish, so the hive isn't released under the new handle.
  ++from.H->Hive->OpenHandles;
  return reinterpret_cast<HKEY>(id);
}

void THiveRegistry::Changed(THive& hive) { hive.Dirty = true; }

// Puts the new tree into the same THive object, so shared pointers to the hive stay good, then
// moves the open handles to the keys at the same paths. The journal, handle count and dirty mark
// describe this process and not the file, so they are carried over.
void THiveRegistry::ReplaceHiveContent(THive& hive, THive&& fresh) {
  struct TMove {
    THandle* Handle;
    WideString Path;
  };
  // Paths are collected before the assignment below, which replaces the tree they are read from.
  // Handles on keys already deleted are left as they are.
  std::vector<TMove> moves;
  for (auto& entry : FHandles)
    if (entry.second.Hive.get() == &hive && !entry.second.Key->Deleted)
      moves.push_back(TMove{&entry.second, entry.second.Key->Path()});
  THiveJournal journal = std::move(hive.Journal);
  const int handles = hive.OpenHandles;
  const bool dirty = hive.Dirty;
  hive = std::move(fresh);
  hive.Journal = std::move(journal);
  // The journal remembers its last key by address, and that key belonged to the old tree.
  hive.Journal.ForgetKeys();
  hive.OpenHandles = handles;
  hive.Dirty = dirty;
  for (TMove& move : moves) {
    std::shared_ptr<THiveKey> key = hive.SharedRoot();
    const WideStringView path = move.Path;
    for (size_t pos = 0; key != nullptr && pos < path.size();) {
      // For the last name find gives npos, which min turns into the end of the path.
      const size_t end = std::min(path.find(u'\\', pos), path.size());
      key = key->SharedChild(key->FindChild(path.substr(pos, end - pos)));
      pos = end + 1;
    }
    if (key != nullptr) {
      move.Handle->Key = std::move(key);
    } else {
      // Calls on this handle now get ERROR_KEY_DELETED, but CloseKey and FlushKey still work.
      move.Handle->Key->Deleted = true;
      move.Handle->Key->Parent = nullptr;  // its parent went with the old tree
    }
  }
}

// ---- Transactions -----------------------------------------------------------------------------

void THiveRegistry::BeginTransaction() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Only the outermost transaction tells the driver. The file driver notes there how many changes
  // were pending before, and a nested transaction must not move that mark.
  if (FTransactions == 0) {
    FTransactionDropped = false;
    TransactionBegun();
  }
  ++FTransactions;
}

// Leaves the transaction open: EndTransaction must still follow to lower the count. With a count
// of 2 or more nothing is written, and the changes stay held for the outermost commit.
void THiveRegistry::CommitTransaction() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (FTransactionDropped)
    throw EOSError(static_cast<uint32_t>(ERROR_CANTWRITE),
                   u"The registry changes were dropped: a transaction within this one ended "
                   u"without being committed.");
  if (FTransactions == 1) CommitHeldChanges();
}

// Without a commit the file driver goes back to the start of the outermost transaction: if the
// outer one sets A and the inner one sets B and ends uncommitted, both are dropped. The outer one
// is still running with a count of 1, so the flag makes its CommitTransaction raise instead of
// passing for a success.
void THiveRegistry::EndTransaction(bool committed) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  --FTransactions;
  if (!committed) {
    DropHeldChanges();
    if (FTransactions > 0) FTransactionDropped = true;
  }
  if (FTransactions == 0) TransactionEnded();
}

int THiveRegistry::OpenHandleCount() {
  // Predefined keys taken for a call are not in FHandles and so are not counted.
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return static_cast<int>(FHandles.size());
}

// ---- Calls ------------------------------------------------------------------------------------

LSTATUS THiveRegistry::ConnectRegistry(const WideChar* machineName, HKEY key, HKEY* result) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (result == nullptr || !IsPredefined(key)) return ERROR_INVALID_HANDLE;
  // No name means this computer. The predefined key itself is the result, so no handle is opened
  // and closing it does nothing.
  if (machineName == nullptr || machineName[0] == 0) {
    *result = key;
    return ERROR_SUCCESS;
  }
  // A named machine ends in an error either way, the injected one or ERROR_BAD_NETPATH.
  const LSTATUS injected =
      InjectedFailure(TOperation::Connect, THiveKind::Machine, WideString(machineName), {});
  return injected != ERROR_SUCCESS ? injected : ERROR_BAD_NETPATH;
}

LSTATUS THiveRegistry::OpenKey(HKEY key, const WideChar* subKey, DWORD, REGSAM samDesired, HKEY* result) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  // Declared after the lock and so destroyed before it: the hive is given back while FLock is
  // still held. The other calls rely on the same order.
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<WideStringView> names;
  rc = SplitPath(subKey, names);
  if (rc != ERROR_SUCCESS) return rc;
  // With a null or empty subKey there are no names, and the new handle is on the same key.
  std::shared_ptr<THiveKey> node = r.H->Key;
  for (WideStringView name : names) {
    THiveKey* child = node->FindChild(name);
    if (child == nullptr) return ERROR_FILE_NOT_FOUND;
    node = node->SharedChild(child);
  }
  if (InjectsFailures()) {
    rc = InjectedFailure(TOperation::Open, r.H->Kind, node->Path(), {});
    if (rc != ERROR_SUCCESS) return rc;
  }
  *result = NewHandle(r, std::move(node), samDesired);
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::CreateKey(HKEY key, const WideChar* subKey, WideChar* className, DWORD options,
                                 REGSAM samDesired, HKEY* result, DWORD* disposition) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  TResolved r(*this);
  LSTATUS rc = Resolve(key, true, r);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<WideStringView> names;
  rc = SplitPath(subKey, names);
  if (rc != ERROR_SUCCESS) return rc;
  // The existing part of the path, then the keys to make.
  std::shared_ptr<THiveKey> node = r.H->Key;
  // For Software\Vendor\App with only Software there, existing ends at 1, two keys are made and
  // the disposition is REG_CREATED_NEW_KEY. When it reaches names.size() the hive is not changed
  // and className is ignored.
  size_t existing = 0;
  for (; existing < names.size(); ++existing) {
    THiveKey* child = node->FindChild(names[existing]);
    if (child == nullptr) break;
    node = node->SharedChild(child);
  }
  if (InjectsFailures()) {
    // The missing keys have no path of their own yet, so it is joined from the existing part and
    // the names left.
    WideString path = node->Path();
    for (size_t i = existing; i < names.size(); ++i) AppendPath(path, names[i]);
    rc = InjectedFailure(TOperation::Create, r.H->Kind, path, {});
    if (rc != ERROR_SUCCESS) return rc;
  }
  const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
  if (existing < names.size()) {
    // Checked only when a key has to be made; opening one that exists needs neither this right nor
    // a matching volatile option.
    if ((r.H->Access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    if (node->Volatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
    BeforeChange(*r.H->Hive);
    r.H->Hive->PrepareChange(*node);
    Changed(*r.H->Hive);
    const FILETIME now = FileTimeNow();
    for (size_t i = existing; i < names.size(); ++i) {
      node->LastWrite = now;
      THiveKey* child = node->FindOrAddChild(names[i], now);
      child->Volatile = isVolatile;
      node = node->SharedChild(child);
    }
    // The class goes to the last key only, not to parents made on the way.
    if (className != nullptr) node->Class = className;
    // One record is enough for several new keys: replay makes missing parents too, with the same
    // Volatile mark.
    if (FKeepJournal) r.H->Hive->Journal.CreateKey(*node, className);
  }
  if (disposition != nullptr)
    *disposition = existing < names.size() ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(r, std::move(node), samDesired);
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::QueryInfoKey(HKEY key, WideChar* className, DWORD* classLength, DWORD* subKeys,
                                    DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                    DWORD* maxValueNameLength, DWORD* maxValueLength,
                                    FILETIME* lastWriteTime) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  if ((r.H->Access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  THiveKey& node = *r.H->Key;
  // Has to come before a key's class, values or time are read. Names of children are there without
  // it, so the children are parsed below only when maxClassLength asks for their classes.
  r.H->Hive->EnsureParsed(node);
  if (className != nullptr) {
    rc = PutName(node.Class, className, classLength);
    if (rc != ERROR_SUCCESS) {
      // The caller learns the full length in characters, without the closing zero; the outputs
      // after it stay untouched.
      if (classLength != nullptr) *classLength = static_cast<DWORD>(node.Class.size());
      return rc;
    }
  }
  size_t longestName = 0, longestClass = 0;
  if (maxClassLength != nullptr)
    for (const auto& child : node.Children()) {
      r.H->Hive->EnsureParsed(*child);
      longestClass = std::max(longestClass, child->Class.size());
    }
  for (const auto& child : node.Children()) longestName = std::max(longestName, child->Name.size());
  size_t longestValueName = 0, longestData = 0;
  // Names are measured in characters but data in bytes: Report is 6 characters as a name and 12
  // bytes as UTF-16 data.
  for (const THiveValue& v : node.Values()) {
    longestValueName = std::max(longestValueName, v.Name.size());
    longestData = std::max(longestData, v.Data.size());
  }
  if (subKeys) *subKeys = static_cast<DWORD>(node.Children().size());
  if (maxSubKeyLength) *maxSubKeyLength = static_cast<DWORD>(longestName);
  if (maxClassLength) *maxClassLength = static_cast<DWORD>(longestClass);
  if (values) *values = static_cast<DWORD>(node.Values().size());
  if (maxValueNameLength) *maxValueNameLength = static_cast<DWORD>(longestValueName);
  if (maxValueLength) *maxValueLength = static_cast<DWORD>(longestData);
  if (lastWriteTime) *lastWriteTime = node.LastWrite;
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::EnumKey(HKEY key, DWORD index, WideChar* name, DWORD* nameLength, WideChar* className,
                               DWORD* classLength, FILETIME* lastWriteTime) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  if ((r.H->Access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  const auto& children = r.H->Key->Children();
  // With three subkeys the indexes 0 to 2 are valid, and 3 ends the caller's loop.
  if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
  THiveKey& child = *children[index];
  // A listing of names alone leaves the children unparsed.
  if (className != nullptr || lastWriteTime != nullptr) r.H->Hive->EnsureParsed(child);
  rc = PutName(child.Name, name, nameLength);
  if (rc != ERROR_SUCCESS) return rc;
  if (className != nullptr) {
    rc = PutName(child.Class, className, classLength);
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (lastWriteTime != nullptr) *lastWriteTime = child.LastWrite;
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::EnumValue(HKEY key, DWORD index, WideChar* valueName, DWORD* valueNameLength,
                                 DWORD* type, uint8_t* data, DWORD* dataLength) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  if ((r.H->Access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  r.H->Hive->EnsureParsed(*r.H->Key);
  const auto& values = r.H->Key->Values();
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const THiveValue& value = values[index];
  rc = PutName(value.Name, valueName, valueNameLength);
  if (rc != ERROR_SUCCESS) return rc;
  // Set before the data is copied, so the caller has the type even when PutData fails.
  if (type != nullptr) *type = value.Type;
  rc = PutData(value.Data, data, dataLength);
  return r.Finish(rc);
}

LSTATUS THiveRegistry::QueryValue(HKEY key, const WideChar* valueName, DWORD* type, uint8_t* data,
                                  DWORD* dataLength) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  if ((r.H->Access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  r.H->Hive->EnsureParsed(*r.H->Key);
  // A null name means the key's default value, kept under the empty name.
  const THiveValue* value = r.H->Key->FindValue(valueName ? WideStringView(valueName) : WideStringView());
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->Type;
  rc = PutData(value->Data, data, dataLength);
  return r.Finish(rc);
}

LSTATUS THiveRegistry::SetValue(HKEY key, const WideChar* valueName, DWORD type, const uint8_t* data,
                                DWORD dataSize) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  if ((r.H->Access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  const WideStringView name = valueName ? WideStringView(valueName) : WideStringView();
  if (name.size() > MaxValueNameLength) return ERROR_INVALID_PARAMETER;
  // Null data with a size of 0 is accepted and sets a value without data.
  if (data == nullptr && dataSize > 0) return ERROR_NOACCESS;
  if (InjectsFailures()) {
    rc = InjectedFailure(TOperation::SetValue, r.H->Kind, r.H->Key->Path(), name);
    if (rc != ERROR_SUCCESS) return rc;
  }
  BeforeChange(*r.H->Hive);
  r.H->Hive->PrepareChange(*r.H->Key);
  Changed(*r.H->Hive);
  THiveValue value{WideString(name), type, RawBytes(reinterpret_cast<const char*>(data), dataSize)};
  // Recorded first, because the next line moves value and its data away.
  if (FKeepJournal) r.H->Hive->Journal.SetValue(*r.H->Key, name, type, value.Data);
  r.H->Key->SetValue(std::move(value));
  r.H->Key->LastWrite = FileTimeNow();
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::DeleteKey(HKEY key, const WideChar* subKey) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<WideStringView> names;
  rc = SplitPath(subKey, names);
  if (rc != ERROR_SUCCESS) return rc;
  THiveKey* node = r.H->Key.get();
  for (WideStringView name : names) {
    node = node->FindChild(name);
    if (node == nullptr) return ERROR_FILE_NOT_FOUND;
  }
  // Refuses a hive's root, a key with subkeys and a predefined key itself. HKEY_CLASSES_ROOT needs
  // the last test, as it resolves to Software\Classes, which has a parent. An ordinary handle with
  // an empty subKey deletes its own key.
  if (node->Parent == nullptr || !node->Children().empty() || (names.empty() && IsPredefined(key)))
    return ERROR_ACCESS_DENIED;
  if (InjectsFailures()) {
    rc = InjectedFailure(TOperation::DeleteKey, r.H->Kind, node->Path(), {});
    if (rc != ERROR_SUCCESS) return rc;
  }
  // Read now, since node must not be used after RemoveChild.
  THiveKey* parent = node->Parent;
  BeforeChange(*r.H->Hive);
  r.H->Hive->PrepareChange(*parent);
  Changed(*r.H->Hive);
  if (FKeepJournal) r.H->Hive->Journal.DeleteKey(*node);
  parent->RemoveChild(node);
  parent->LastWrite = FileTimeNow();
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::DeleteValue(HKEY key, const WideChar* valueName) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TResolved r(*this);
  LSTATUS rc = Resolve(key, false, r);
  if (rc != ERROR_SUCCESS) return rc;
  if ((r.H->Access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  const WideStringView name = valueName ? WideStringView(valueName) : WideStringView();
  r.H->Hive->EnsureParsed(*r.H->Key);
  // Answered before BeforeChange and Changed, so deleting a value that isn't there doesn't make
  // the hive dirty.
  if (r.H->Key->FindValue(name) == nullptr) return ERROR_FILE_NOT_FOUND;
  if (InjectsFailures()) {
    rc = InjectedFailure(TOperation::DeleteValue, r.H->Kind, r.H->Key->Path(), name);
    if (rc != ERROR_SUCCESS) return rc;
  }
  BeforeChange(*r.H->Hive);
  r.H->Hive->PrepareChange(*r.H->Key);
  Changed(*r.H->Hive);
  if (FKeepJournal) r.H->Hive->Journal.DeleteValue(*r.H->Key, name);
  r.H->Key->RemoveValue(name);
  r.H->Key->LastWrite = FileTimeNow();
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::FlushKey(HKEY key) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TResolved r(*this);
  const LSTATUS rc = Resolve(key, false, r);
  // A handle on a deleted key still leads to its hive, whose changes, that deletion among them,
  // can be written.
  if (rc != ERROR_SUCCESS && rc != ERROR_KEY_DELETED) return rc;
  // The file driver may replace the tree here. Handles in FHandles move along, but a predefined
  // key resolved into r does not, so only the hive of r is used afterwards.
  FlushHive(*r.H->Hive);
  return r.Finish(ERROR_SUCCESS);
}

LSTATUS THiveRegistry::CloseKey(HKEY key) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (IsPredefined(key)) return ERROR_SUCCESS;
  const auto it = FHandles.find(reinterpret_cast<uintptr_t>(key));
  if (it == FHandles.end()) return ERROR_INVALID_HANDLE;
  // Taken out before the erase destroys the entry, as the count and ReleaseHive still need the
  // hive.
  std::shared_ptr<THive> hive = std::move(it->second.Hive);
  FHandles.erase(it);
  // The handle is gone even when this returns an error; the file driver then keeps the hive and
  // its changes for a later flush or close.
  if (--hive->OpenHandles == 0) return ReleaseHive(hive);
  return ERROR_SUCCESS;
}

}  // namespace Registry

}  // namespace vlmx
