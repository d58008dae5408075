// rsAesEncryptor: TrsAesEncryptor, the encryptor component the programs' forms place beside their
// storages. Everything about what is encrypted (whole tree, listed keys and sections) and how
// cipher bytes become text comes from TrsEncryptor (storage/rsEncryptor.h); this component adds
// an owned AES cipher (crypto/dsrAES.h), its settings and the buffer arithmetic.
//
// Example:
//   TComponent form(nullptr);
//   auto* storage = new TrsStorage(&form);  // components with an owner live on the heap
//   auto* enc = new TrsAesEncryptor(&form);
//   enc->SetEncryptAll(true);
//   enc->SetKeyBits(ck256);
//   enc->SetKey(u"my settings key");          // only the first KeyBits / 8 bytes count
//   enc->SetKeyVariable(u"MY_SETTINGS_KEY");  // optional: the environment may supply the key
//   storage->SetEncryptor(enc);
//   if (enc->Storage() != storage) throw std::logic_error("not bound");
//
// Buffers: EncryptBuffer turns Count plain bytes into a cipher buffer of
// GetEncryptBufferSize(Count) = 4 + 16 * ceil(Count / 16) bytes (0 for Count 0) in place; the
// buffer must have that room. DecryptBuffer turns a cipher buffer of Count bytes back into its
// plain bytes in place and returns their number; GetDecryptBufferSize(Count) is Count. The
// cipher's result codes pass through: EncryptBuffer -1 for Count 0; DecryptBuffer 0 for a Count
// that can't be a cipher buffer (or whose length field disagrees with its blocks), -5 for a
// negative length field, -3 for one beyond Count. A rejected call leaves the buffer untouched.
// The cipher works from a separate work area, so it never sees overlapping buffers.
//
// The key: Key, unless KeyVariable names an environment variable that is set and not empty when
// a buffer operation runs; then that variable's value (read anew by every operation, so the key
// schedule follows it). The variable's value is never stored in a property nor streamed, and no
// message of this component contains key material.
//
// Lifecycle: Cipher exists from the end of construction to the end of destruction; a storage
// that closes (and saves) while this encryptor detaches from it still finds a working cipher.
// CBC through this component always starts from an all-zero block (InitVector is not
// published). Single-threaded.
#pragma once

#include <cstdint>

#include "crypto/dsrAES.h"
#include "framework/rtti/TypeInfo.h"
#include "storage/core/rsEncryptor.h"

namespace vlmx {

VLMX_ENUM(TAESChipherMode, cmECB, cmCBC)
VLMX_ENUM(TAESChipherKeyBits, ck128, ck192, ck256)

class TrsAesEncryptor : public TrsEncryptor {
  VLMX_CLASS(TrsAesEncryptor, TrsEncryptor)

 public:
  explicit TrsAesEncryptor(TComponent* owner);
  // Releases the storage (closing it when it is being destroyed) while Cipher still works.
  ~TrsAesEncryptor() override;

  // Mode (default cmECB), KeyBits (default ck128), Key, KeyVariable, and the inherited Active,
  // EncryptAll and EncryptKeys.
  static void Publish(TPublished<TrsAesEncryptor>& p);

  TAESChipherMode Mode() const { return Cipher.Mode(); }
  void SetMode(TAESChipherMode value) { Cipher.SetMode(value); }
  // A change marks the key schedule for rebuilding.
  TAESChipherKeyBits KeyBits() const { return Cipher.KeyBits(); }
  void SetKeyBits(TAESChipherKeyBits value) { Cipher.SetKeyBits(value); }
  // The key text as designed (never the environment's). A change marks the key schedule for
  // rebuilding.
  const WideString& Key() const { return FKey; }
  void SetKey(const WideString& value);
  // The name of the environment variable that may supply the key; empty for none.
  const WideString& KeyVariable() const { return FKeyVariable; }
  void SetKeyVariable(const WideString& value);

  int32_t DecryptBuffer(void* buffer, int32_t count) override;
  int32_t EncryptBuffer(void* buffer, int32_t count) override;
  int32_t GetDecryptBufferSize(int32_t count) override;
  int32_t GetEncryptBufferSize(int32_t count) override;

  // Owned; its key follows Key (or the key variable) at every buffer operation when
  // KeyVariable is set, and whenever Key is written.
  TAESChipher Cipher;

 private:
  void PrepareKey();

  WideString FKey;
  WideString FKeyVariable;
};

// Registers TrsAesEncryptor (and the storage classes) for design data.
void rsRegisterAesEncryptorClass();

// The cipher settings of the programs' settings: the whole tree as one buffer (EncryptAll), AES in
// ECB mode with 256-bit keys. rsSetSettingsCipher gives them to an encryptor (its key and key
// variable are left as they are); rsSettingsCipherDesignText gives them as the property lines of
// the encryptor's object block in design data, each line after indent and ended by LF:
// "EncryptAll = True", "Mode = cmECB", "KeyBits = ck256".
void rsSetSettingsCipher(TrsAesEncryptor& encryptor);
WideString rsSettingsCipherDesignText(WideStringView indent);

}  // namespace vlmx
