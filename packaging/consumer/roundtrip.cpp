// Writes settings through the front end (settings/Settings.h) to an XML file, plain and then
// wholly encrypted, and to a registry key, reads each back and compares every value. Prints what
// it read; exit status 0 when everything came back, 1 otherwise.
//
//   roundtrip FILE.xml        (FILE.xml and FILE.xml.aes are written, and the registry key
//                              HKCU\Software\vellumix-consumer: on Linux in the registry folder
//                              of VLMX_REGISTRY, WINEPREFIX or the default one)
//
// The lines between "README:" and "end of README" are the example of the README's "Using the
// library", word for word (headers_tests compares the two).
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "settings/Settings.h"

namespace {

int errors = 0;

void Expect(bool ok, const std::string& what) {
  if (ok) return;
  std::cerr << "roundtrip: " << what << " did not come back\n";
  ++errors;
}

void WriteAndRead(const std::string& file) {
  // README:
  vlmx::Settings settings = vlmx::Settings::open_file(file);  // no file yet: nothing in it
  settings.set("export/Title", "Café €");                     // UTF-8 in and out
  settings.set("export/Quality", 90);
  settings.save();  // the whole file, replaced atomically

  vlmx::Settings again = vlmx::Settings::open_file(file);
  std::string title = again.get("export/Title", "untitled");  // "Café €"
  int quality = again.get("export/Quality", 75);              // 90
  bool gray = again.get("export/Gray", false);                // false: no such key
  for (const vlmx::SettingsEntry& e : again.entries("export"))
    std::cout << e.name << " = " << e.value << "\n";  // Quality = 90, Title = Café €

  vlmx::Settings key = vlmx::Settings::open_registry("HKCU\\Software\\vellumix-consumer");
  key.set("view/Zoom", 2);
  key.save();  // on Linux in the registry folder (VLMX_REGISTRY, WINEPREFIX or the default)
  // end of README
  Expect(title == "Café €", "the title");
  Expect(quality == 90, "the quality");
  Expect(!gray, "a missing key's fallback");
  Expect(vlmx::Settings::open_registry("HKCU/Software/vellumix-consumer").get<int>("view/Zoom") == 2,
         "the registry value");
}

// With a key the whole tree is encrypted in the file; without the key it can't be opened.
void Encrypted(const std::string& file) {
  vlmx::SettingsOptions options;
  options.key = "consumer test key";
  {
    vlmx::Settings settings = vlmx::Settings::open_file(file, options);
    settings.set("vellumix3/copyrighttag.Value", "Studio North & Co. \u20ac");
    settings.set("vellumix3/export/limit", 5000000000LL);
    settings.set("vellumix3/export/scale", 0.75);
    settings.set("vellumix3/keep_structure.Checked", true);
    settings.save();
  }
  vlmx::Settings again = vlmx::Settings::open_file(file, options);
  Expect(again.get<std::string>("vellumix3/copyrighttag.Value") == "Studio North & Co. \u20ac",
         "copyrighttag");
  Expect(again.get<long long>("vellumix3/export/limit") == 5000000000LL, "limit");
  Expect(again.get<double>("vellumix3/export/scale") == 0.75, "scale");
  Expect(again.get<bool>("vellumix3/keep_structure.Checked") == true, "keep_structure");
  std::cout << "encrypted: " << again.entries("vellumix3").size()
            << " entries; copyrighttag.Value = " << again.get("vellumix3/copyrighttag.Value", "") << "\n";
  try {
    vlmx::Settings::open_file(file);
    Expect(false, "the refusal without the key");
  } catch (const vlmx::Error& e) {
    std::cout << "without the key: " << e.what() << "\n";
  }
}

// Whether the file holds the text in the clear.
bool Holds(const std::string& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const std::string& form : {text, [&] {
                                    std::string wide;  // as UTF-16LE, for ASCII text
                                    for (char c : text) wide += std::string{c, '\0'};
                                    return wide;
                                  }()})
    if (bytes.find(form) != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: roundtrip FILE.xml\n";
    return 2;
  }
  const std::string file = argv[1];
  try {
    WriteAndRead(file);
    Encrypted(file + ".aes");
  } catch (const vlmx::Error& e) {
    std::cerr << "roundtrip: " << e.what() << "\n";
    return 1;
  }
  Expect(Holds(file, "Quality"), "the plain file's text");
  Expect(!Holds(file + ".aes", "copyrighttag"), "the encryption");
  return errors == 0 ? 0 : 1;
}
