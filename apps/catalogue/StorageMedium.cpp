#include "apps/catalogue/StorageMedium.h"

#include "platform/fs/FileNames.h"
#include "platform/registry/Registry.h"
#include "storage/file/rsStreamData.h"
#include "storage/registry/rsRegData.h"

namespace vlmx {

namespace {

const char16_t* RootKeyName(TrsRegRootKey key) {
  switch (key) {
    case rkClassesRoot:
      return u"HKEY_CLASSES_ROOT";
    case rkCurrentUser:
      return u"HKEY_CURRENT_USER";
    case rkLocalMachine:
      return u"HKEY_LOCAL_MACHINE";
    case rkUsers:
      return u"HKEY_USERS";
    case rkPerformanceData:
      return u"HKEY_PERFORMANCE_DATA";
    case rkCurrentConfig:
      return u"HKEY_CURRENT_CONFIG";
    case rkDynData:
      return u"HKEY_DYN_DATA";
  }
  return u"";
}

}  // namespace

WideString StorageMediumName(const TrsStorageData* data) {
  if (const auto* file = dynamic_cast<const TrsStreamData*>(data)) return file->FullFileName();
  if (const auto* reg = dynamic_cast<const TrsRegData*>(data)) {
    // A remote registry is always named by computer and key path, because the hive files belong to
    // this computer.
    if (!reg->RemoteComputerName().empty())
      return u"\\\\" + reg->RemoteComputerName() + u"\\" + RootKeyName(reg->RootKey()) + u"\\" +
             reg->RootPath();
    return RegistryMediumName(reg->RootKey(), reg->RootPath());
  }
  return WideString();
}

WideString RegistryMediumName(TrsRegRootKey rootKey, const WideString& rootPath) {
  const WideString directory = Registry::RegistryDirectory();
  if (!directory.empty()) {
    if (rootKey == rkCurrentUser) return IncludeTrailingPathDelimiter(directory) + u"user.reg";
    if (rootKey == rkLocalMachine || rootKey == rkClassesRoot || rootKey == rkCurrentConfig)
      return IncludeTrailingPathDelimiter(directory) + u"system.reg";
  }
  // Also reached with a directory set, for root keys without a hive file above: rkUsers with path
  // "app" gives "HKEY_USERS\app".
  WideString name = RootKeyName(rootKey);
  if (!rootPath.empty()) name += u"\\" + rootPath;
  return name;
}

}  // namespace vlmx
