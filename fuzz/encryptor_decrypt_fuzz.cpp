// Fuzz target: the encryptor's decryption of data read from a medium, through the AES encryptor:
// the whole tree from the key "\", a section from its empty-named key, a listed key holding
// encrypted text, and a value text.
//
// Input: one control byte, then the data.
//   bit 0      mode (ECB, CBC)
//   bits 1-2   path: 0 the whole tree (a storage Load), 1 a listed section, 2 a listed key,
//              3 a value text
//   bit 3      seal first: the data is the plain bytes (a section stream, or a key's plain record),
//              encrypted with the same settings before it is placed, so the decrypted bytes are
//              the fuzzer's own; otherwise the data is placed as it is
//   bit 4      for a listed key: the key holds the text as a string (else as buffer bytes)
//   bits 5-7   unused
// Decryption either succeeds or raises TrsException; the tree it leaves must then be
// consistent: every key readable through the dump, and a tree that decrypted encrypts and
// decrypts back to itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/rsAesEncryptor.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageData.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Dump(TrsStorage& s) {
  std::vector<std::string> lines;
  for (int i = 0; i < s.TotalSectionCount(); ++i) lines.push_back(WideToUtf8(s.SectionFullNameOf(i)));
  for (int i = 0; i < s.TotalKeyCount(); ++i) {
    TrsKeyItem* k = s.KeyItemAt(i);
    s.KeyWrapper().PKeyItem = k;
    std::string line = WideToUtf8(s.KeyWrapper().FullName()) + "|" + std::to_string(k->Value.kvType) + "|";
    if (k->Value.kvType == kvString)
      line += WideToUtf8(k->Value.VString());
    else if (k->Value.kvType == kvBuffer)
      line += std::string(k->Value.VBuffer());
    else
      line += std::to_string(k->Value.Bits());
    lines.push_back(line);
  }
  // A decrypted subtree gets new section ids, so table order may change; the content may not.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The medium: a tree that a load writes with the storage's own operations.
class TFuzzData : public TrsStorageData {
 public:
  explicit TFuzzData(TComponent* owner) : TrsStorageData(owner) {}
  WideString KeyPath;
  RawBytes Bytes;

 protected:
  void DoLoad() override {
    Storage()->WriteString(u"\\other\\k", u"v");
    Storage()->WriteBuffer(KeyPath, Bytes.data(), static_cast<int>(Bytes.size()));
  }
};

RawBytes Seal(TrsAesEncryptor& e, RawBytes plain) {
  if (plain.empty()) return plain;
  const auto n = static_cast<int32_t>(plain.size());
  plain.resize(static_cast<size_t>(e.GetEncryptBufferSize(n)), '\0');
  const int32_t r = e.EncryptBuffer(plain.data(), n);
  Check(r == static_cast<int32_t>(plain.size()));
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t control = data[0];
  RawBytes bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const int path = (control >> 1) & 3;
  const bool seal = (control & 8) != 0;

  TComponent owner(nullptr);
  auto* enc = new TrsAesEncryptor(&owner);
  enc->SetKeyBits(ck256);
  enc->SetKey(u"fuzz key");
  enc->SetMode((control & 1) ? cmCBC : cmECB);
  auto* storage = new TrsStorage(&owner);
  storage->SetEncryptor(enc);

  if (path == 3) {
    if (seal) bytes = rsBase64Encode(Seal(*enc, bytes));
    const WideString text = AsciiToWide(bytes.substr(0, bytes.find_first_of(std::string("\x80\0", 2))));
    const WideString plain = enc->GetDecryptedValue(text);
    if (!plain.empty()) Check(enc->GetDecryptedValue(enc->GetEncryptedValue(plain)) == plain);
    return 0;
  }

  auto* medium = new TFuzzData(&owner);
  storage->SetStorageData(medium);
  if (seal) bytes = Seal(*enc, bytes);
  if (path == 2) {
    medium->KeyPath = u"\\sec\\key";
    const RawBytes text = seal ? rsBase64Encode(bytes) : bytes;
    enc->EncryptKeys()->Add(u"\\sec\\key");
    medium->Bytes = text;
    try {
      storage->Load();  // the buffer key: decrypted from its bytes
    } catch (const TrsException&) {
      Check(false);  // keys never raise
    }
    if ((control & 16) && text.find('\x80') == RawBytes::npos) {
      storage->WriteString(u"\\sec\\key", Win1252ToWide(text));
      enc->DoDecryptKey(u"\\sec\\key");
    }
    Dump(*storage);
    return 0;
  }

  medium->KeyPath = path == 0 ? u"\\" : u"\\sec\\";
  medium->Bytes = bytes;
  if (path == 0)
    enc->SetEncryptAll(true);
  else
    enc->EncryptKeys()->Add(u"sec/");
  bool loaded = true;
  try {
    storage->Load();
  } catch (const TrsException&) {
    loaded = false;
  }
  const std::vector<std::string> tree = Dump(*storage);
  if (!loaded) {
    // The tree stays as the medium gave it.
    Check(storage->KeyExist(path == 0 ? u"\\" : u"\\sec\\"));
    Check(storage->KeyExist(u"\\other\\k"));
    return 0;
  }
  // What decrypted encrypts and decrypts back to itself.
  try {
    enc->DoEncrypt();
    enc->DoDecrypt();
  } catch (const TrsException&) {
    return 0;  // a name longer than a section stream can carry: refused before anything changed
  }
  Check(Dump(*storage) == tree);
  return 0;
}
