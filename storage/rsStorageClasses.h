// The one place that knows every storage class: registers them by name so design data can
// create them (TrsStorage, TrsStorageData, TrsStreamData, TrsStorageClient, TrsEncryptor and
// each back end's storage data).
//
//   rsRegisterStorageClasses();
//   ReadComponent(stream, form);   // "object rsXMLData1: TrsXMLData" now resolves
#pragma once

#include "platform/base/Cxx20.h"

namespace vlmx {

// Idempotent; call before reading design data that names storage classes.
void rsRegisterStorageClasses();

}  // namespace vlmx
