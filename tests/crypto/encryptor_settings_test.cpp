// The programs' settings encryptor: one design-data fragment read by the forms and by tools, the
// programs' key unless the environment supplies another.
#include <gtest/gtest.h>

#include <algorithm>

#include "EncryptorTestSupport.h"
#include "apps/catalogue/SettingsEncryptor.h"
#include "crypto/aes_test_util.h"
#include "framework/components/FormText.h"
#include "platform/core/Environment.h"
#include "support/BinaryToText.h"

using namespace vlmx;

namespace {

// Sets the settings key variable for one scope and puts the earlier value back at its end. FOld is
// read in the initializer list, before the body overwrites the variable.
class ScopedSettingsKey {
 public:
  explicit ScopedSettingsKey(const WideString& value) : FOld(GetEnvironmentVariable(kName)) {
    SetEnvironmentVariable(kName, value);
  }
  ~ScopedSettingsKey() { SetEnvironmentVariable(kName, FOld); }

 private:
  static constexpr const char16_t* kName = u"VLMX_SETTINGS_KEY";
  WideString FOld;
};

// Encrypts in place and returns the result as hex. Sixteen characters need a 20-byte buffer, 4 for
// the length and 16 for one block, so the text has 40 digits. A result of zero or less gives an
// empty string.
std::string SealHex(TrsEncryptor& e, std::string plain) {
  // Taken before the resize, after which size() would count the padding as plain bytes.
  const int32_t count = static_cast<int32_t>(plain.size());
  plain.resize(static_cast<size_t>(e.GetEncryptBufferSize(static_cast<int32_t>(plain.size()))), '\0');
  const int32_t r = e.EncryptBuffer(plain.data(), count);
  return r > 0 ? EncHex(plain.substr(0, static_cast<size_t>(r))) : "";
}

}  // namespace

TEST(SettingsEncryptor, CreatedFromTheFragment) {
  TComponent owner(nullptr);
  TrsAesEncryptor* e = CreateSettingsEncryptor(&owner);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Owner(), &owner);
  EXPECT_EQ(e->Name(), u"rsAesEncryptor1");
  EXPECT_TRUE(e->Active());
  EXPECT_TRUE(e->EncryptAll());
  EXPECT_EQ(e->Mode(), cmECB);
  EXPECT_EQ(e->KeyBits(), ck256);
  EXPECT_EQ(e->KeyVariable(), u"VLMX_SETTINGS_KEY");
  const WideString& key = e->Key();
  EXPECT_EQ(key.size(), 42u);
  EXPECT_TRUE(std::all_of(key.begin(), key.end(),
                          [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }));
  // The first encryptor still belongs to the owner and holds the plain name, so the second one
  // gets a suffix.
  EXPECT_EQ(CreateSettingsEncryptor(&owner)->Name(), u"rsAesEncryptor1_1");
}

// AES-256 of "0123456789abcdef" under the first 32 characters of the programs' key, as an
// independent implementation computes it. The key itself is known to the fragment only.
TEST(SettingsEncryptor, EncryptsWithTheProgramsKeyUnlessTheEnvironmentGivesOne) {
  // The first 8 digits are the unencrypted length, 16 with its low byte first; the other 32 are
  // the single cipher block.
  const std::string expected = "10000000165d11512b003fe5db13656e6f900db2";
  TComponent owner(nullptr);
  TrsAesEncryptor* e = CreateSettingsEncryptor(&owner);
  {
    // An empty value makes the encryptor fall back to its Key, whatever the machine running the
    // test has set.
    ScopedSettingsKey unset(u"");
    EXPECT_EQ(SealHex(*e, "0123456789abcdef"), expected);
    // Decryption works in place too: 20 bytes go in, 16 is returned and the plain text then stands
    // at the front.
    RawBytes sealed = aes_test::FromHex(expected);
    ASSERT_EQ(e->DecryptBuffer(sealed.data(), static_cast<int32_t>(sealed.size())), 16);
    EXPECT_EQ(sealed.substr(0, 16), "0123456789abcdef");
  }
  {
    ScopedSettingsKey other(u"another key");
    // Has no KeyVariable, so it uses its Key directly; equal output shows that the variable
    // replaces the key and nothing else.
    TrsAesEncryptor same(nullptr);
    same.SetKeyBits(ck256);
    same.SetKey(u"another key");
    const std::string sealed = SealHex(*e, "0123456789abcdef");
    EXPECT_NE(sealed, expected);
    EXPECT_EQ(sealed, SealHex(same, "0123456789abcdef"));
  }
}

TEST(SettingsEncryptor, FormsNestTheSameFragment) {
  TComponent form(nullptr);
  ReadComponentFromText(&form, u"object regform: TComponent\n" + SettingsEncryptorDesignText() + u"end\n");
  auto* nested = dynamic_cast<TrsAesEncryptor*>(form.FindComponent(u"rsAesEncryptor1"));
  ASSERT_NE(nested, nullptr);
  // Without an owner nothing else frees it, hence the Free below.
  TrsAesEncryptor* created = CreateSettingsEncryptor(nullptr);
  EXPECT_EQ(ComponentToText(nested), ComponentToText(created));
  Free(created);
}

// The library holds the cipher settings once: set on an encryptor, and as the design-data lines
// that the programs' fragment is made of.
TEST(SettingsEncryptor, CipherSettingsAreTheLibrarys) {
  TrsAesEncryptor set(nullptr);
  // These defaults differ from the settings, so the checks after the call show that it changed
  // them.
  EXPECT_FALSE(set.EncryptAll());
  EXPECT_EQ(set.KeyBits(), ck128);
  set.SetKey(u"k");
  rsSetSettingsCipher(set);
  EXPECT_TRUE(set.EncryptAll());
  EXPECT_EQ(set.Mode(), cmECB);
  EXPECT_EQ(set.KeyBits(), ck256);
  EXPECT_EQ(set.Key(), u"k");
  EXPECT_EQ(rsSettingsCipherDesignText(u"  "), u"  EncryptAll = True\n  Mode = cmECB\n  KeyBits = ck256\n");
  // Four spaces match the depth of the properties in the fragment, whose object is nested one
  // level inside a form.
  EXPECT_NE(SettingsEncryptorDesignText().find(rsSettingsCipherDesignText(u"    ")), WideString::npos);
  TComponent form(nullptr);
  ReadComponentFromText(&form, u"object f: TComponent\n  object e: TrsAesEncryptor\n" +
                                   rsSettingsCipherDesignText(u"    ") + u"  end\nend\n");
  auto* read = dynamic_cast<TrsAesEncryptor*>(form.FindComponent(u"e"));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->EncryptAll());
  EXPECT_EQ(read->Mode(), cmECB);
  EXPECT_EQ(read->KeyBits(), ck256);
}
