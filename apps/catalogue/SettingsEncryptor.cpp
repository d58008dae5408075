// The design data of the programs' settings encryptor.
#include "apps/catalogue/SettingsEncryptor.h"

#include "crypto/rsAesEncryptor.h"
#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "framework/rtti/Object.h"
#include "platform/base/Unicode.h"
#include "platform/core/Streams.h"

namespace vlmx {

namespace {

// The cipher's settings are the library's (rsSettingsCipherDesignText); the key is the programs'.
constexpr const char16_t kHead[] = u"  object rsAesEncryptor1: TrsAesEncryptor\n";
constexpr const char16_t kKeyAndTail[] =
    u"    Key = 'qow7ruty3pzm5vnb0xcl2ghs8eya6frwti4lmpq9zu'\n"
    u"    KeyVariable = 'VLMX_SETTINGS_KEY'\n"
    u"  end\n";

}  // namespace

WideString SettingsEncryptorDesignText() {
  rsRegisterAesEncryptorClass();
  return kHead + rsSettingsCipherDesignText(u"    ") + kKeyAndTail;
}

TrsAesEncryptor* CreateSettingsEncryptor(TComponent* owner) {
  TMemoryStream binary;
  ObjectTextToBinary(SettingsEncryptorDesignText(), binary);
  // Writing left the position at the end; reading has to start at the first byte.
  binary.SetPosition(0);
  auto* encryptor = new TrsAesEncryptor(owner);
  try {
    ReadComponent(binary, encryptor);
  } catch (...) {
    // Until it is returned, the new object belongs to this function, so a failed read frees it
    // before the exception goes on.
    Free(encryptor);
    throw;
  }
  return encryptor;
}

}  // namespace vlmx
