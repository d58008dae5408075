// The medium a storage data component reads and writes, as a message names it: the full file
// name of a file-backed storage data, the hive file of a registry storage data on Linux
// ("<registry directory>/user.reg" for HKEY_CURRENT_USER), its key path on Windows
// ("HKEY_CURRENT_USER\vellumix3"); empty for none.
//
//   Report(err, StorageMediumName(form->rsRegData1()), e.Message());
#pragma once

#include "platform/base/Types.h"
#include "storage/registry/rsRegData.h"

namespace vlmx {

class TrsStorageData;

WideString StorageMediumName(const TrsStorageData* data);
// The medium of a registry storage data on this computer with that root key and path.
WideString RegistryMediumName(TrsRegRootKey rootKey, const WideString& rootPath);

}  // namespace vlmx
