// The one place that knows every storage class: registers them by name so design data can
// create them (TrsStorage, TrsStorageData, TrsStreamData, TrsStorageClient, TrsEncryptor and
// each back end's storage data).
//
// Example:
//   rsRegisterStorageClasses();
//   TComponent form(nullptr);
//   ReadComponentFromText(&form, u"object form: TComponent\n  object rsXMLData1: TrsXMLData\n  end\nend\n");
//   // "object rsXMLData1: TrsXMLData" resolves: form holds a TrsXMLData named rsXMLData1
//   if (dynamic_cast<TrsXMLData*>(form.FindComponent(u"rsXMLData1")) == nullptr)
//     throw std::logic_error("none");
#pragma once

#include "platform/base/Cxx20.h"

namespace vlmx {

// Idempotent; call before reading design data that names storage classes.
void rsRegisterStorageClasses();

}  // namespace vlmx
