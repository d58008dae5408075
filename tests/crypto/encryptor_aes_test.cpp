// TrsAesEncryptor: the buffer arithmetic, the published properties and design data, the key
// taken from the environment, and the cipher's life around the storage's last save.
#include <gtest/gtest.h>

#include <cstring>

#include "EncryptorTestSupport.h"
#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "framework/rtti/Object.h"
#include "platform/core/Environment.h"
#include "support/BinaryToText.h"

using namespace vlmx;

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const WideString& name, const WideString& value)
      : FName(name), FOld(GetEnvironmentVariable(name)) {
    SetEnvironmentVariable(FName, value);
  }
  ~ScopedEnv() { SetEnvironmentVariable(FName, FOld); }

 private:
  WideString FName, FOld;
};

// The cipher buffer of plain under the encryptor's current settings.
RawBytes Seal(TrsAesEncryptor& e, std::string_view plain) {
  RawBytes buffer(plain);
  buffer.resize(static_cast<size_t>(e.GetEncryptBufferSize(static_cast<int32_t>(plain.size()))), '\0');
  const int32_t r = e.EncryptBuffer(buffer.data(), static_cast<int32_t>(plain.size()));
  EXPECT_EQ(r, static_cast<int32_t>(buffer.size()));
  return buffer;
}

}  // namespace

// ---- Buffer arithmetic --------------------------------------------------------------------------

TEST(TrsAesEncryptor, BufferSizes) {
  TrsAesEncryptor e(nullptr);
  const struct {
    int32_t count, encrypt;
  } cases[] = {{0, 0}, {1, 20}, {16, 20}, {17, 36}, {32, 36}, {33, 52}};
  for (const auto& c : cases) {
    EXPECT_EQ(e.GetEncryptBufferSize(c.count), c.encrypt) << c.count;
    EXPECT_EQ(e.GetDecryptBufferSize(c.count), c.count) << c.count;
  }
}

TEST(TrsAesEncryptor, EncryptBufferInPlaceAndBack) {
  TrsAesEncryptor e(nullptr);
  e.SetKey(u"k");
  char buffer[20] = "0123456789";
  std::memset(buffer + 10, 0x5A, 10);  // whatever lies beyond the plain bytes is overwritten
  ASSERT_EQ(e.EncryptBuffer(buffer, 10), 20);
  EXPECT_EQ(std::string_view(buffer, 4), std::string_view("\x0A\0\0\0", 4));
  EXPECT_NE(std::string_view(buffer + 4, 10), "0123456789");
  ASSERT_EQ(e.DecryptBuffer(buffer, 20), 10);
  EXPECT_EQ(std::string_view(buffer, 10), "0123456789");
}

TEST(TrsAesEncryptor, RejectedBuffersPassTheCodeAndStayUntouched) {
  TrsAesEncryptor e(nullptr);
  RawBytes sealed = Seal(e, "abc");
  RawBytes negative = sealed;
  negative[3] = '\x80';  // length field below zero
  RawBytes beyond = sealed;
  beyond[0] = 100;  // more plain bytes than the buffer holds
  RawBytes odd(21, '\x11');
  const struct {
    const char* name;
    RawBytes bytes;
    int32_t code;
  } cases[] = {{"21 bytes", odd, 0}, {"negative length", negative, -5}, {"length beyond", beyond, -3}};
  for (const auto& c : cases) {
    RawBytes buffer = c.bytes;
    EXPECT_EQ(e.DecryptBuffer(buffer.data(), static_cast<int32_t>(buffer.size())), c.code) << c.name;
    EXPECT_EQ(buffer, c.bytes) << c.name;
  }
  char none[4] = {};
  EXPECT_EQ(e.EncryptBuffer(none, 0), -1);
  EXPECT_EQ(e.DecryptBuffer(none, 0), -1);
}

TEST(TrsAesEncryptor, KeyChangeChangesTheCipherTextAndBack) {
  TrsAesEncryptor e(nullptr);
  e.SetKeyBits(ck256);
  e.SetKey(u"first key");
  const RawBytes first = Seal(e, "the same plain text");
  e.SetKey(u"second key");
  const RawBytes second = Seal(e, "the same plain text");
  EXPECT_NE(first, second);
  EXPECT_EQ(first.substr(0, 4), second.substr(0, 4));  // the length field is not encrypted
  e.SetKey(u"first key");
  EXPECT_EQ(Seal(e, "the same plain text"), first);
  e.SetKeyBits(ck128);  // the key length counts too
  EXPECT_NE(Seal(e, "the same plain text"), first);
}

TEST(TrsAesEncryptor, CbcStartsFromAZeroBlock) {
  const std::string plain(32, 'x');  // two equal blocks
  TrsAesEncryptor ecb(nullptr), cbc(nullptr);
  ecb.SetKey(u"k");
  cbc.SetKey(u"k");
  cbc.SetMode(cmCBC);
  const RawBytes a = Seal(ecb, plain), b = Seal(cbc, plain);
  EXPECT_EQ(a.substr(4, 16), b.substr(4, 16));
  EXPECT_EQ(a.substr(4, 16), a.substr(20, 16));
  EXPECT_NE(b.substr(4, 16), b.substr(20, 16));
  EXPECT_EQ(Seal(cbc, plain), b);  // every call starts a new chain
}

// ---- Properties and design data ---------------------------------------------------------------

TEST(TrsAesEncryptor, DefaultsAndForwardingToTheCipher) {
  TrsAesEncryptor e(nullptr);
  EXPECT_TRUE(e.Active());
  EXPECT_FALSE(e.EncryptAll());
  EXPECT_EQ(e.EncryptKeys()->Count(), 0);
  EXPECT_EQ(e.Mode(), cmECB);
  EXPECT_EQ(e.KeyBits(), ck128);
  EXPECT_EQ(e.Key(), u"");
  EXPECT_EQ(e.KeyVariable(), u"");
  e.SetMode(cmCBC);
  e.SetKeyBits(ck192);
  e.SetKey(u"abc");
  EXPECT_EQ(e.Cipher.Mode(), cmCBC);
  EXPECT_EQ(e.Cipher.KeyBits(), ck192);
  EXPECT_EQ(e.Cipher.Key(), u"abc");
}

TEST(TrsAesEncryptor, DesignDataCreatesAndConfiguresIt) {
  rsRegisterAesEncryptorClass();
  ASSERT_NE(GetClass(u"TrsAesEncryptor"), nullptr);
  TComponent root(nullptr);
  ReadComponentFromText(&root, std::string_view(R"(object Root: TComponent
  object E: TrsAesEncryptor
    Active = False
    EncryptAll = True
    EncryptKeys.Strings = (
      '\a\k'
      'Opts/')
    Mode = cmCBC
    KeyBits = ck256
    Key = 'design key'
    KeyVariable = 'SOME_VARIABLE'
  end
end
)"));
  auto* e = dynamic_cast<TrsAesEncryptor*>(root.FindComponent(u"E"));
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->Active());
  EXPECT_TRUE(e->EncryptAll());
  ASSERT_EQ(e->EncryptKeys()->Count(), 2);
  EXPECT_EQ(e->EncryptKeys()->Get(1), u"Opts/");
  EXPECT_EQ(e->Mode(), cmCBC);
  EXPECT_EQ(e->KeyBits(), ck256);
  EXPECT_EQ(e->Key(), u"design key");
  EXPECT_EQ(e->KeyVariable(), u"SOME_VARIABLE");

  // Written back, the defaults are left out and everything else is there.
  const std::string text = WideToUtf8(ComponentToText(e));
  for (const char* line : {"Active = False", "EncryptAll = True", "Mode = cmCBC", "KeyBits = ck256",
                           "Key = 'design key'", "KeyVariable = 'SOME_VARIABLE'", "'Opts/'"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  TrsAesEncryptor plain(nullptr);
  const std::string defaults = WideToUtf8(ComponentToText(&plain));
  for (const char* word : {"Active", "EncryptAll", "Mode", "KeyBits", "Key"})
    EXPECT_EQ(defaults.find(word), std::string::npos) << word;
}

// ---- The key from the environment ---------------------------------------------------------------

TEST(TrsAesEncryptor, KeyVariableSuppliesTheKeyWhenSetAndNotEmpty) {
  const WideString var = u"VLMX_TEST_ENCRYPTOR_KEY";
  TrsAesEncryptor byKey(nullptr), byVariable(nullptr), other(nullptr);
  byKey.SetKey(u"designed");
  other.SetKey(u"from the environment");
  byVariable.SetKey(u"designed");
  byVariable.SetKeyVariable(var);
  {
    ScopedEnv env(var, u"");
    EXPECT_EQ(Seal(byVariable, "plain"), Seal(byKey, "plain"));  // not set: Key
  }
  {
    ScopedEnv env(var, u"from the environment");
    EXPECT_EQ(Seal(byVariable, "plain"), Seal(other, "plain"));
    EXPECT_EQ(byVariable.Key(), u"designed");  // the property never shows the variable's value
    EXPECT_EQ(WideToUtf8(ComponentToText(&byVariable)).find("environment"), std::string::npos);
  }
  // The variable is read anew: once it is gone, Key counts again.
  EXPECT_EQ(Seal(byVariable, "plain"), Seal(byKey, "plain"));
}

// ---- Lifecycle ------------------------------------------------------------------------------------

// The owner frees the encryptor (created last) first; the storage, being destroyed too, saves
// through it under save-on-close while its cipher still works.
TEST(TrsAesEncryptor, StorageSavedWhileTheEncryptorDetachesIsEncrypted) {
  RawBytes medium;
  std::vector<std::string> duringSave;
  auto* owner = new TComponent(nullptr);
  auto* data = new TSectionStreamData(owner);
  auto* s = new TrsStorage(owner);
  auto* e = MakeAes(owner);
  e->SetEncryptAll(true);
  s->SetStorageData(data);
  s->SetEncryptor(e);
  s->Open();
  s->WriteString(u"\\vellumix3\\jpegquality.Value", u"85");
  data->SetOnAfterSave([&medium, &duringSave, data](TObject*) {
    medium = data->Medium;
    duringSave = data->DuringSave;
  });

  Free(e);  // alone: the storage stays open and unlinked, nothing is saved
  EXPECT_EQ(s->Encryptor(), nullptr);
  EXPECT_TRUE(s->Active());
  EXPECT_EQ(data->Saves, 0);

  e = MakeAes(owner);
  e->SetEncryptAll(true);
  s->SetEncryptor(e);
  Free(owner);
  ASSERT_EQ(duringSave.size(), 1u);
  EXPECT_EQ(duringSave[0].rfind("\\ kvBuffer ", 0), 0u) << duringSave[0];  // only the key "\"

  EncFixture f;
  f.Enc->SetEncryptAll(true);
  f.Data->Medium = medium;
  f.S->Load();
  EXPECT_EQ(f.S->ReadString(u"\\vellumix3\\jpegquality.Value", u""), u"85");
  EXPECT_EQ(f.S->TotalKeyCount(), 1);
}
