// TrsAesEncryptor: the buffer operations through the owned cipher's counted buffer form.
#include "crypto/rsAesEncryptor.h"

#include <cstring>
#include <memory>

#include "framework/rtti/Properties.h"
#include "platform/core/Environment.h"
#include "storage/core/rsStorage.h"
#include "storage/rsStorageClasses.h"

namespace vlmx {

TrsAesEncryptor::TrsAesEncryptor(TComponent* owner) : TrsEncryptor(owner) {}

// The release stands in the destructor's body because members are destroyed after the body ends,
// so Cipher is still alive while the storage lets go.
TrsAesEncryptor::~TrsAesEncryptor() { ReleaseStorage(); }

void TrsAesEncryptor::Publish(TPublished<TrsAesEncryptor>& p) {
  p.Property(u"Mode", &TrsAesEncryptor::Mode, &TrsAesEncryptor::SetMode).Default(cmECB);
  p.Property(u"KeyBits", &TrsAesEncryptor::KeyBits, &TrsAesEncryptor::SetKeyBits).Default(ck128);
  p.Property(u"Key", &TrsAesEncryptor::Key, &TrsAesEncryptor::SetKey);
  p.Property(u"KeyVariable", &TrsAesEncryptor::KeyVariable, &TrsAesEncryptor::SetKeyVariable);
}

void TrsAesEncryptor::SetKey(const WideString& value) {
  FKey = value;
  Cipher.SetKey(FKey);
}

// Giving the cipher the designed key again drops a value taken from the former variable; with an
// empty name PrepareKey returns at once and would leave that value in use.
void TrsAesEncryptor::SetKeyVariable(const WideString& value) {
  FKeyVariable = value;
  Cipher.SetKey(FKey);
}

// Runs before each buffer operation. The fallback to FKey is needed because an earlier operation
// may have loaded a value from a variable that has since been unset.
void TrsAesEncryptor::PrepareKey() {
  if (FKeyVariable.empty()) return;
  const WideString fromEnvironment = GetEnvironmentVariable(FKeyVariable);
  Cipher.SetKey(fromEnvironment.empty() ? FKey : fromEnvironment);
}

// Asks the cipher itself, passing no buffers and a capacity of 0, and returns the size it reports:
// 36 for a count of 20.
int32_t TrsAesEncryptor::GetEncryptBufferSize(int32_t count) {
  int32_t size = 0;
  Cipher.BufferEncrypt(nullptr, count, nullptr, size);
  return size;
}

int32_t TrsAesEncryptor::GetDecryptBufferSize(int32_t count) { return count; }

int32_t TrsAesEncryptor::EncryptBuffer(void* buffer, int32_t count) {
  int32_t size = GetEncryptBufferSize(count);
  // At least one byte is allocated, which also keeps a size of zero or below from being converted
  // to a huge unsigned one.
  std::unique_ptr<uint8_t[]> work(new uint8_t[size > 0 ? static_cast<size_t>(size) : 1]);
  PrepareKey();
  const int32_t result = Cipher.BufferEncrypt(buffer, count, size > 0 ? work.get() : nullptr, size);
  // 0 is the cipher's "unknown mode": nothing was encrypted, so nothing is copied.
  if (result <= 0) return result;
  // Copies back more than the count bytes that came in, up to 19 more: 17 plain bytes become 36.
  std::memcpy(buffer, work.get(), static_cast<size_t>(size));
  return size;
}

int32_t TrsAesEncryptor::DecryptBuffer(void* buffer, int32_t count) {
  const int32_t size = GetDecryptBufferSize(count);
  std::unique_ptr<uint8_t[]> work(new uint8_t[size > 0 ? static_cast<size_t>(size) : 1]);
  // Goes in as the room in the work area and comes back as the number of plain bytes, which is
  // what gets copied and returned.
  int32_t plain = size > 0 ? size : 0;
  PrepareKey();
  const int32_t result = Cipher.BufferDecrypt(buffer, count, work.get(), plain);
  if (result <= 0) return result;
  std::memcpy(buffer, work.get(), static_cast<size_t>(plain));
  return plain;
}

void rsRegisterAesEncryptorClass() {
  rsRegisterStorageClasses();
  RegisterClasses<TrsAesEncryptor>();
}

namespace {

// The programs' cipher settings: published properties and their values, as design data has them.
constexpr struct {
  // Both functions below read this one table, so the settings applied in code and those written as
  // design text can't drift apart. The strings must match published property names and enum value
  // names exactly, since they are looked up at run time.
  const char16_t* Property;
  const char16_t* Value;
} kSettingsCipher[] = {{u"EncryptAll", u"True"}, {u"Mode", u"cmECB"}, {u"KeyBits", u"ck256"}};

}  // namespace

void rsSetSettingsCipher(TrsAesEncryptor& encryptor) {
  for (const auto& setting : kSettingsCipher) SetEnumProp(&encryptor, setting.Property, setting.Value);
}

// Builds one line per table entry, in table order, and ends the last line with a line feed too, so
// further property lines can be appended directly.
WideString rsSettingsCipherDesignText(WideStringView indent) {
  WideString text;
  for (const auto& setting : kSettingsCipher) {
    text.append(indent).append(setting.Property).append(u" = ").append(setting.Value);
    text.push_back(u'\n');
  }
  return text;
}

}  // namespace vlmx
