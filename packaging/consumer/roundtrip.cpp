// Writes a small settings tree, saves it as an XML file (plain, then encrypted as a whole),
// loads each back into a new storage and compares every value. Prints what it read; exit status
// 0 when everything came back, 1 otherwise.
//
//   roundtrip FILE.xml        (FILE.xml and FILE.xml.aes are written)
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "crypto/rsAesEncryptor.h"
#include "framework/components/Component.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

namespace {

void WriteTree(TrsStorage& storage) {
  storage.WriteString(u"\\vellumix3\\copyrighttag.Value", u"Studio North & Co. \u20ac");
  storage.WriteInteger(u"\\vellumix3\\jpegquality.Value", 90);
  storage.WriteBoolean(u"\\vellumix3\\keep_structure.Checked", true);
  storage.WriteFloat(u"\\vellumix3\\export\\scale", 0.75);
  storage.WriteInt64(u"\\vellumix3\\export\\limit", 5000000000LL);
}

int Check(TrsStorage& storage, const char* what) {
  int errors = 0;
  auto expect = [&](bool ok, const char* key) {
    if (!ok) {
      std::cerr << "roundtrip: " << what << ": " << key << " did not come back\n";
      ++errors;
    }
  };
  expect(storage.ReadString(u"\\vellumix3\\copyrighttag.Value", u"") == u"Studio North & Co. \u20ac",
         "copyrighttag");
  expect(storage.ReadInteger(u"\\vellumix3\\jpegquality.Value", 0) == 90, "jpegquality");
  expect(storage.ReadBoolean(u"\\vellumix3\\keep_structure.Checked", false), "keep_structure");
  expect(storage.ReadFloat(u"\\vellumix3\\export\\scale", 0) == 0.75, "scale");
  expect(storage.ReadInt64(u"\\vellumix3\\export\\limit", 0) == 5000000000LL, "limit");
  std::cout << what << ": " << storage.TotalKeyCount() << " keys, " << storage.TotalSectionCount()
            << " sections; copyrighttag.Value = "
            << WideToUtf8(storage.ReadString(u"\\vellumix3\\copyrighttag.Value", u"")) << "\n";
  return errors;
}

// Saves a written tree to file and loads it into a second storage, both under owner; with a key,
// the tree is encrypted as a whole on the way.
int RoundTrip(TComponent* owner, const WideString& file, const WideString& key, const char* what) {
  auto* data = new TrsXMLData(owner);
  data->SetOptions({});
  data->SetFileDir(fdCustom);
  data->SetFileName(file);
  TrsAesEncryptor* encryptor = nullptr;
  if (!key.empty()) {
    encryptor = new TrsAesEncryptor(owner);
    encryptor->SetEncryptAll(true);
    encryptor->SetKeyBits(ck256);
    encryptor->SetKey(key);
    encryptor->SetActive(true);
  }
  auto* written = new TrsStorage(owner);
  written->SetOptions({});
  written->SetStorageData(data);
  written->SetEncryptor(encryptor);
  WriteTree(*written);
  written->Save();
  written->SetStorageData(nullptr);
  written->SetEncryptor(nullptr);

  auto* read = new TrsStorage(owner);
  read->SetOptions({});
  read->SetStorageData(data);
  read->SetEncryptor(encryptor);
  read->Load();
  int errors = Check(*read, what);

  // The file holds the names in the clear only when it is not encrypted.
  std::ifstream in(WideToUtf8(file), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if ((bytes.find("jpegquality.Value") != std::string::npos) != key.empty()) {
    std::cerr << "roundtrip: " << what << ": the file is " << (key.empty() ? "not readable" : "not encrypted")
              << "\n";
    ++errors;
  }
  return errors;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: roundtrip FILE.xml\n";
    return 2;
  }
  TComponent* owner = new TComponent(nullptr);
  int errors = 0;
  try {
    const WideString file = Utf8ToWide(argv[1]);
    errors += RoundTrip(owner, file, WideString(), "plain");
    errors += RoundTrip(owner, file + u".aes", u"consumer test key", "encrypted");
  } catch (const Exception& e) {
    std::cerr << "roundtrip: " << e.what() << "\n";
    errors = 1;
  }
  Free(owner);
  return errors == 0 ? 0 : 1;
}
