// vlmxstore: the registry commands' session, export and import.
#include "apps/catalogue/SettingsEncryptor.h"
#include "apps/vlmxstore/VlmxStore.h"
#include "crypto/rsAesEncryptor.h"
#include "framework/components/Component.h"
#include "platform/registry/RegEditFile.h"
#include "platform/registry/Registry.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"

namespace vlmx {

using namespace Registry;

namespace {
// The system's text, except for a key that isn't there: that text speaks of a file.
[[noreturn]] void RaiseRegistry(LSTATUS code) {
  if (code == ERROR_FILE_NOT_FOUND) throw EOSError(static_cast<uint32_t>(code), u"no such registry key");
  throw EOSError(static_cast<uint32_t>(code), RegErrorMessage(code));
}
}  // namespace

TVlmxRegistrySession::TVlmxRegistrySession(const TVlmxStoreOptions& options, const WideString& path)
    : FOwner(new TComponent(nullptr)), FPath(path) {
  FStorage = new TrsStorage(FOwner);
  FStorage->SetOptions({});
  auto* data = new TrsRegData(FOwner);
  data->SetRootKey(rkCurrentUser);
  data->SetRootPath(path);
  data->SetUnicode(true);
  FStorage->SetStorageData(data);
  if (options.Decrypt || options.HasKey) {
    FEncryptor = CreateSettingsEncryptor(FOwner);
    if (options.HasKey) {
      FEncryptor->SetKeyVariable(u"");
      FEncryptor->SetKey(options.Key);
    }
    FStorage->SetEncryptor(FEncryptor);
    FEncryptor->SetActive(true);
  }
}

TVlmxRegistrySession::~TVlmxRegistrySession() { Free(FOwner); }

void TVlmxRegistrySession::Load() {
  // The storage data loads nothing for a missing key; the tool says so.
  HKEY key = nullptr;
  const LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, FPath.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) RaiseRegistry(rc);
  RegCloseKey(key);
  FStorage->Load();
}

RawBytes ExportRegistryFile(const WideString& path) {
  std::vector<TRegFileKey> keys;
  const LSTATUS rc = ExportRegistryTree(u"HKEY_CURRENT_USER\\" + path, keys);
  if (rc != ERROR_SUCCESS) RaiseRegistry(rc);
  return WriteRegFile(keys);
}

}  // namespace vlmx
