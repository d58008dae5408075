#include "storage/rsStorageClasses.h"

#include "storage/core/rsEncryptor.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageClient.h"
#include "storage/core/rsStorageData.h"
#include "storage/file/rsStreamData.h"
#include "storage/registry/rsRegData.h"
#include "storage/xml/rsXmlData.h"

namespace vlmx {

void rsRegisterStorageClasses() {
  RegisterClasses<TrsStorage, TrsStorageData, TrsStreamData, TrsStorageClient, TrsEncryptor, TrsXMLData,
                  TrsRegData>();
}

}  // namespace vlmx
