// Test doubles for the encryptor: a back end whose medium is the section stream of the tree it
// last saved, and text dumps of a storage's tree.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/rsAesEncryptor.h"
#include "platform/base/Unicode.h"
#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageData.h"

inline std::string EncHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// One line per section ("[a\b]") and per key ("\a\b\k type=1 options=0 value=..."), in table
// order. String values as UTF-8, buffers in hex, other types through AsString.
inline std::vector<std::string> TreeDump(TrsStorage& s) {
  std::vector<std::string> lines;
  for (int i = 0; i < s.TotalSectionCount(); ++i)
    lines.push_back("[" + WideToUtf8(s.SectionFullNameOf(i)) + "]");
  for (int i = 0; i < s.TotalKeyCount(); ++i) {
    TrsKeyItem* item = s.KeyItemAt(i);
    TrsKeyWrapper& w = s.KeyWrapper();
    w.PKeyItem = item;
    const TrsKeyValue& v = item->Value;
    std::string value;
    if (v.kvType == kvString)
      value = WideToUtf8(v.VString());
    else if (v.kvType == kvBuffer)
      value = EncHex(v.VBuffer());
    else if (v.kvType <= kvPointer)
      value = WideToUtf8(w.AsString());
    else
      value = "?";
    lines.push_back(WideToUtf8(w.FullName()) + " type=" + std::to_string(v.kvType) +
                    " options=" + std::to_string(v.Options) + " value=" + value);
  }
  return lines;
}

// The medium is the section stream of the whole tree (key options are not carried). DuringSave is
// the tree as the back end saw it on the last save.
class TSectionStreamData : public TrsStorageData {
  VLMX_CLASS(TSectionStreamData, TrsStorageData)

 public:
  explicit TSectionStreamData(TComponent* owner) : TrsStorageData(owner) {}

  RawBytes Medium;
  std::vector<std::string> DuringSave;
  int Saves = 0;

 protected:
  void DoLoad() override {
    if (Medium.empty()) return;
    TMemoryStream stream;
    stream.WriteBuffer(Medium.data(), static_cast<int64_t>(Medium.size()));
    stream.SetPosition(0);
    Storage()->SectionLoadFromStream(u"", stream);
  }
  void DoSave() override {
    ++Saves;
    DuringSave = TreeDump(*Storage());
    TMemoryStream stream;
    Storage()->SectionSaveToStream(u"", stream);
    Medium.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }
};

inline TrsAesEncryptor* MakeAes(TComponent* owner, const WideString& key = u"test key",
                                TAESChipherKeyBits bits = ck256, TAESChipherMode mode = cmECB) {
  auto* e = new TrsAesEncryptor(owner);
  e->SetKey(key);
  e->SetKeyBits(bits);
  e->SetMode(mode);
  return e;
}

// An owner holding a back end, an AES encryptor and a storage linked to both (not active, so
// nothing is saved when the owner goes).
struct EncFixture {
  TComponent Owner{nullptr};
  TSectionStreamData* Data = new TSectionStreamData(&Owner);
  TrsAesEncryptor* Enc = MakeAes(&Owner);
  TrsStorage* S = new TrsStorage(&Owner);

  EncFixture() {
    S->SetStorageData(Data);
    S->SetEncryptor(Enc);
  }
};

// The message of the exception a call raises, "" when it raises none.
template <class F>
std::string RaisedMessage(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
