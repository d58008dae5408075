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

constexpr const char kSettingsEncryptor[] = R"dfm(  object rsAesEncryptor1: TrsAesEncryptor
    EncryptAll = True
    Mode = cmECB
    KeyBits = ck256
    Key = 'qow7ruty3pzm5vnb0xcl2ghs8eya6frwti4lmpq9zu'
    KeyVariable = 'VLMX_SETTINGS_KEY'
  end
)dfm";

}  // namespace

WideString SettingsEncryptorDesignText() {
  rsRegisterAesEncryptorClass();
  return Utf8ToWide(kSettingsEncryptor);
}

TrsAesEncryptor* CreateSettingsEncryptor(TComponent* owner) {
  TMemoryStream binary;
  ObjectTextToBinary(SettingsEncryptorDesignText(), binary);
  binary.SetPosition(0);
  auto* encryptor = new TrsAesEncryptor(owner);
  try {
    ReadComponent(binary, encryptor);
  } catch (...) {
    Free(encryptor);
    throw;
  }
  return encryptor;
}

}  // namespace vlmx
