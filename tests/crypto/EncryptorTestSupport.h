// Fixtures for the encryptor: an AES encryptor and a storage on a back end whose medium is the
// section stream of the tree it last saved (support/SectionStreamData.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/rsAesEncryptor.h"
#include "platform/base/Unicode.h"
#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageData.h"
#include "support/SectionStreamData.h"
#include "support/TreeText.h"

using namespace vlmx;

// Bytes as lower-case hex pairs.
inline std::string EncHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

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
