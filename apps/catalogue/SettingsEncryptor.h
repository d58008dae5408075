// The programs' settings encryptor: the one design-data fragment that declares the AES encryptor
// both forms place beside their storages (rsAesEncryptor1: the library's settings cipher,
// rsSettingsCipherDesignText in crypto/rsAesEncryptor.h, and the programs' key). The key is held
// in this fragment only; when the environment variable VLMX_SETTINGS_KEY is set and not empty, it
// supplies the key instead (the fragment's KeyVariable), so a different key never needs a rebuild.
//
// A form nests the fragment in its own design data:
//
//   WideString text = u"object regform: Tregform\n" + ... + SettingsEncryptorDesignText() + ... +
//                     u"end\n";
//
// A tool without a form creates the same component from the same text:
//
//   TrsAesEncryptor* enc = CreateSettingsEncryptor(owner);   // owned by owner
//
// Neither the key nor the variable's value is ever printed or logged.
#pragma once

#include "platform/base/Types.h"

namespace vlmx {

class TComponent;
class TrsAesEncryptor;

// The object block of rsAesEncryptor1, indented by two spaces, each line ended by LF. Registers
// the class it names.
WideString SettingsEncryptorDesignText();

// A new encryptor owned by owner (none allowed), read from SettingsEncryptorDesignText(). It is
// named rsAesEncryptor1, or rsAesEncryptor1_1... when owner already holds that name.
TrsAesEncryptor* CreateSettingsEncryptor(TComponent* owner);

}  // namespace vlmx
