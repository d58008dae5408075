// The load of an encrypted XML document (the whole tree, or a listed section) with each allocation
// failing in turn (support/AllocationFailure.h). A failure while the document is read leaves a
// part of it, as the reader says; a failure while it is decrypted leaves the tree as loaded, a
// whole tree remembered as one that could not be decrypted, so that a save writes it back as it
// was and never encrypts it a second time. Never a tree half plain; nothing leaks.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../platform/FileTestSupport.h"
#include "../storage/StorageTestPeer.h"
#include "EncryptorTestSupport.h"
#include "platform/base/Exceptions.h"
#include "storage/xml/rsXmlData.h"
#include "support/AllocationFailure.h"
#include "support/OutOfMemory.h"
#include "support/TreeText.h"

using namespace vlmx;

namespace {

// A storage on an XML file, through an AES encryptor of the whole tree.
struct TEncryptedFile {
  TComponent Owner{nullptr};
  TrsXMLData* Data = new TrsXMLData(&Owner);
  TrsAesEncryptor* Enc = MakeAes(&Owner);
  TrsStorage* Storage = new TrsStorage(&Owner);

  TEncryptedFile(const WideString& fileName, bool all, const char16_t* listed, bool encrypted = true) {
    Data->SetFileDir(fdCustom);
    Data->SetOptions({});
    Data->SetFileName(fileName);
    Enc->SetEncryptAll(all);
    if (listed != nullptr) Enc->EncryptKeys()->Add(listed);
    Storage->SetOptions({});
    Storage->SetStorageData(Data);
    if (encrypted) Storage->SetEncryptor(Enc);
  }
};

// Each key's line (support/TreeText.h) by its full name.
using TKeys = std::map<std::string, std::string>;

TKeys KeysOf(TrsStorage& s) {
  TKeys keys;
  for (int i = 0; i < s.TotalKeyCount(); ++i) {
    const std::string line = KeyText(s, s.KeyItemAt(i));
    keys[WideToUtf8(s.KeyWrapper().FullName())] = line;
  }
  return keys;
}

int Failures() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Whether part holds only keys of whole with their values; the key being read when memory ran out
// may be there without its value.
::testing::AssertionResult PartOf(const TKeys& part, const TKeys& whole) {
  int unread = 0;
  for (const auto& [name, line] : part) {
    const auto it = whole.find(name);
    if (it == whole.end()) return ::testing::AssertionFailure() << "key " << line;
    if (line != it->second && (line.rfind(name + " kvEmpty |", 0) != 0 || ++unread > 1))
      return ::testing::AssertionFailure() << "key " << line << " where the document has " << it->second;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(AllocationFailure, DecryptionLeavesTheTreeAsLoaded) {
  struct TCase {
    const char* Name;
    bool EncryptAll;
    const char16_t* Listed;  // without EncryptAll: the section encrypted
  } cases[] = {{"the whole tree", true, nullptr}, {"a listed section", false, u"Options\\"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const WideString fileName = dir.File("encrypted.xml");
    {
      TEncryptedFile plain(fileName, c.EncryptAll, c.Listed);
      TrsStorage& s = *plain.Storage;
      s.WriteString(u"\\General\\Title", u"Tom & Jerry, a title longer than a short string");
      s.WriteInteger(u"\\General\\Count", 12);
      s.WriteFloat(u"\\Options\\Ratio", 1.5);
      s.WriteBoolean(u"\\Options\\Deep\\Flag", true);
      s.WriteString(u"\\Options\\Deep\\Name", u"caf\u00e9");
      s.WriteInteger(u"\\Top", 7);
      s.Save();
    }
    const std::string bytes = ReadBytes(dir.Path() / "encrypted.xml");
    TKeys loaded, whole;  // the tree as loaded (still encrypted), and decrypted
    {
      TEncryptedFile x(fileName, c.EncryptAll, c.Listed, false);
      x.Storage->Load();
      loaded = KeysOf(*x.Storage);
    }
    const int failures = Failures();
    TAllocationFailureLoop loop;
    while (loop.Next()) {
      SCOPED_TRACE("allocation " + std::to_string(loop.FailAt()));
      {
        TEncryptedFile x(fileName, c.EncryptAll, c.Listed);
        bool decrypting = false;  // the document was read whole: the decryption runs
        x.Data->SetOnAfterLoad([&](TObject*) { decrypting = !TAllocationFailure::FailedYet(); });
        const auto run = loop.Run([&] { x.Storage->Load(); });
        ASSERT_EQ("", TrsStorageTestPeer::CheckInvariant(*x.Storage));
        const TKeys keys = KeysOf(*x.Storage);
        if (loop.FailAt() == 0) {
          ASSERT_FALSE(run.Raised) << run.Message;
          ASSERT_NE(keys, loaded);
          whole = keys;
        } else if (!run.Raised) {
          EXPECT_EQ(keys, whole);
        } else if (!decrypting) {
          // Failed while the document was read: a part of it, as the reader says.
          EXPECT_TRUE(OutOfMemory(run));
          EXPECT_TRUE(PartOf(keys, loaded));
        } else {
          // Failed while decrypting: as loaded, unless only once the tree was whole.
          EXPECT_TRUE(OutOfMemory(run));
          if (keys != whole) {
            EXPECT_EQ(keys, loaded);
            if (c.EncryptAll) {
              EXPECT_TRUE(x.Enc->HoldsUndecryptedTree());
            }
          }
        }
      }
      EXPECT_TRUE(TAllocationFailureLoop::NoLeaks());
      if (Failures() > failures) break;
    }
    EXPECT_EQ(ReadBytes(dir.Path() / "encrypted.xml"), bytes);
  }
}
