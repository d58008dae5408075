// vlmxstore: the registry commands' key paths, session and export.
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

// Reads registry keys for the tool in two separate ways. A session wires storage, registry data
// and an optional encryptor together in its constructor, and its tree is there only after Load.
// Export bypasses the session, so no encryptor touches its values: it walks the tree and streams
// each key through a writer. Both turn a failing status into EOSError here.
void RaiseRegistryError(LSTATUS code) {
  if (code == ERROR_FILE_NOT_FOUND) throw EOSError(static_cast<uint32_t>(code), u"no such registry key");
  throw EOSError(static_cast<uint32_t>(code), RegErrorMessage(code));
}

TVlmxRegistryKey ParseRegistryKey(WideStringView text) { return ParseRegKeyPath(text); }

TrsRegRootKey RegistryRootKeyOf(HKEY root) { return rsRegRootKeyOf(root); }

TVlmxRegistrySession::TVlmxRegistrySession(const TVlmxStoreOptions& options, const TVlmxRegistryKey& key)
    : FOwner(new TComponent(nullptr)), FKey(key) {
  FStorage = new TrsStorage(FOwner);
  FStorage->SetOptions({});
  auto* data = new TrsRegData(FOwner);
  data->SetRootKey(RegistryRootKeyOf(key.Root));
  data->SetRootPath(key.SubKey);
  data->SetUnicode(true);
  FStorage->SetStorageData(data);
  // Encrypt alone attaches nothing, since this session only reads; HasKey is enough without
  // Decrypt.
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
  // Opened just for its status: a missing key gives ERROR_FILE_NOT_FOUND and so raises, where the
  // storage would load an empty tree.
  const LSTATUS rc = RegOpenKeyExW(FKey.Root, FKey.SubKey.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) RaiseRegistryError(rc);
  RegCloseKey(key);
  FStorage->Load();
}

RawBytes ExportRegistryFile(const TVlmxRegistryKey& key) {
  RawBytes bytes;
  // If the export raises midway, the pieces gathered so far are dropped with the local buffer.
  ExportRegistryFile(key, [&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

void ExportRegistryFile(const TVlmxRegistryKey& key, const std::function<void(std::string_view)>& sink) {
  TRegFileWriter writer(sink);
  const LSTATUS rc = ExportRegistryTree(key.Path(), [&writer](TRegFileKey&& entry) { writer.Add(entry); });
  // Checked before Finish, so a failed walk never completes the file, though sink may already hold
  // pieces of it.
  if (rc != ERROR_SUCCESS) RaiseRegistryError(rc);
  writer.Finish();
}

}  // namespace vlmx
