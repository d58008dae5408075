// The built programs as Windows sees them: version information, manifest and icon read through
// the system's resource calls, and files without symbols or debug sections.
#include <windows.h>
// after windows.h, which it needs
#include <gtest/gtest.h>
#include <winver.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Two steps, because ## pastes its operand unexpanded: WIDEN expands the path macro to its string
// literal first, then WIDEN2 puts the L in front. WIDEN2 alone would make the undeclared name
// LVLMX_TEMPLATEUPDATE_EXE.
#define WIDEN2(x) L##x
#define WIDEN(x) WIDEN2(x)

struct Program {
  const wchar_t* Exe;
  // Also the internal name, the original file name without ".exe", and the end of the assembly
  // name in the manifest.
  const char* Name;
  const char* Description;
  // False demands that the file has no icon group; it does not just skip the check.
  bool Icon;
};

const Program kPrograms[] = {
    {WIDEN(VLMX_TEMPLATEUPDATE_EXE), "vlmxtemplateupdate", "Vellumix Template Updater", true},
    {WIDEN(VLMX_REGUPDATER_EXE), "vlmxregupdater", "Vellumix Registry Converter", true},
    {WIDEN(VLMX_VLMXSTORE_EXE), "vlmxstore", "Vellumix settings files inspection and conversion", false},
};

// "3.77" as the four numbers of a version resource, high word first.
DWORD VersionHigh() {
  const std::string text = VLMX_VERSION_TEXT;
  const size_t dot = text.find('.');
  // The shift binds tighter than the '|', so "3.77" gives 3 << 16 | 77 = 0x0003004D. Each part
  // must fit in 16 bits.
  return static_cast<DWORD>(std::stoul(text.substr(0, dot)) << 16 | std::stoul(text.substr(dot + 1)));
}

std::string Narrow(const wchar_t* text) {
  std::string result;
  // A character outside ASCII becomes '?', so it shows up as a difference from the ASCII text
  // expected.
  for (; *text != 0; ++text) result.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return result;
}

// The program's file loaded for its resources only; freed with the object.
class ResourceModule {
 public:
  // Loaded as data, so no code of the program runs and its imports are not resolved. A failed load
  // leaves null, which Loaded reports.
  explicit ResourceModule(const wchar_t* exe)
      : FModule(LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceModule() {
    if (FModule != nullptr) FreeLibrary(FModule);
  }
  // Not copyable: two objects with one handle would free it twice.
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  bool Loaded() const { return FModule != nullptr; }
  // The bytes of resource id of type; empty when there is none.
  std::string Bytes(const wchar_t* type, WORD id) const {
    HRSRC found = FindResourceW(FModule, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    HGLOBAL data = LoadResource(FModule, found);
    const auto* bytes = static_cast<const char*>(LockResource(data));
    // The length is passed because resources are binary and a zero byte would end a C string
    // early. The result is a copy, so it outlives the module.
    return bytes != nullptr ? std::string(bytes, SizeofResource(FModule, found)) : std::string();
  }

 private:
  HMODULE FModule;
};

// memcpy, because the offset may be unaligned; the bytes are taken in the machine's order, which
// is little-endian on Windows. There is no range check in these readers: the tests assert the size
// first.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
uint16_t Le16(const std::string& bytes, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}
// For PNG, which stores numbers high byte first: 00 00 01 00 gives 256. The bytes are read as
// unsigned, since a negative char would not survive the braces or the shift.
uint32_t Be32(const std::string& bytes, size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

}  // namespace

TEST(ProgramResources, VersionInformationNamesTheProgramAndTheVersion) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.Name);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.Exe, &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.Exe, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block is returned as a pointer into info, so it is valid while info lives and is
    // not freed separately.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, VersionHigh());
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, VersionHigh());
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    // A flag counts where the mask declares it valid, so both are applied before the debug bit is
    // tested.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_DEBUG, 0u);
    const std::string name = program.Name;
    const struct {
      const wchar_t* Field;
      std::string Expected;
    } fields[] = {{L"FileDescription", program.Description},
                  {L"FileVersion", VLMX_VERSION_TEXT},
                  {L"ProductVersion", VLMX_VERSION_TEXT},
                  {L"ProductName", "Vellumix 3 settings migration"},
                  {L"InternalName", name},
                  {L"LegalCopyright", "Copyright (c) the Vellumix settings migration authors"},
                  {L"OriginalFilename", name + ".exe"}};
    for (const auto& f : fields) {
      // The string block is named by language and code page in hexadecimal: 0409 is US English and
      // 04B0 is 1200, UTF-16.
      const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + f.Field;
      wchar_t* value = nullptr;
      UINT chars = 0;
      ASSERT_TRUE(VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars))
          << Narrow(f.Field);
      EXPECT_EQ(Narrow(value), f.Expected) << Narrow(f.Field);
    }
  }
}

TEST(ProgramResources, ManifestAsksForThemesPerMonitorScalingAndTheUsersRights) {
  const char* const needles[] = {
      "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // Windows 10 and 11
      ">true/pm</dpiAware>",
      ">PerMonitorV2, PerMonitor</dpiAwareness>",
  };
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.Name);
    ResourceModule module(program.Exe);
    ASSERT_TRUE(module.Loaded());
    // Id 1 is where Windows looks for the manifest of an executable's process.
    const std::string manifest = module.Bytes(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    EXPECT_NE(
        manifest.find("name=\"Vellumix." + std::string(program.Name) + "\" version=\"" VLMX_VERSION_TEXT),
        std::string::npos);
    for (const char* needle : needles) EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
  }
}

// The icon group lists each size once, and each image is of its size, 32 bits per pixel, and
// one the system can make an icon of.
TEST(ProgramResources, WindowProgramsHaveTheIconInEverySizeTheShellAsksFor) {
  // Largest first. The order is part of the check, since the list found is compared element by
  // element.
  const std::vector<unsigned> sizes{256, 64, 48, 40, 32, 24, 20, 16};
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.Name);
    ResourceModule module(program.Exe);
    ASSERT_TRUE(module.Loaded());
    const std::string group = module.Bytes(RT_GROUP_ICON, 1);
    if (!program.Icon) {
      EXPECT_TRUE(group.empty()) << "a console program has no icon";
      continue;
    }
    ASSERT_GE(group.size(), 6u) << "no icon";
    EXPECT_EQ(Le16(group, 2), 1u);  // icons, not cursors
    const unsigned count = Le16(group, 4);
    // A group is a 6-byte header with the count at offset 4, then 14 bytes for each image: eight
    // images make 6 + 112 = 118 bytes.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<unsigned> found;
    for (unsigned i = 0; i < count; ++i) {
      const size_t entry = 6 + 14 * i;
      // One byte can't hold 256, so 0 stands for it. The char is made unsigned first, or a size of
      // 128 and more could turn negative.
      const unsigned width = static_cast<unsigned char>(group[entry]);
      const unsigned height = static_cast<unsigned char>(group[entry + 1]);
      const unsigned size = width == 0 ? 256 : width;
      EXPECT_EQ(height == 0 ? 256 : height, size);
      EXPECT_EQ(Le16(group, entry + 6), 32u) << size;  // bits per pixel
      found.push_back(size);
      // The last two bytes of an entry are the id of the RT_ICON resource that holds the image.
      std::string image = module.Bytes(RT_ICON, Le16(group, entry + 12));
      ASSERT_EQ(image.size(), Le32(group, entry + 8)) << size;
      // 40 bytes are a whole bitmap header, and enough for the PNG fields read below, which end at
      // 24.
      ASSERT_GE(image.size(), 40u) << size;
      // An image is either a complete PNG or a bitmap without a file header. In a PNG, 8 bytes of
      // signature, 4 of length and 4 of chunk type come first, so the width is at 16 and the
      // height at 20.
      if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        EXPECT_EQ(Be32(image, 16), size);
        EXPECT_EQ(Be32(image, 20), size);
      } else {
        EXPECT_EQ(Le32(image, 4), size);      // biWidth
        EXPECT_EQ(Le32(image, 8), 2 * size);  // biHeight: the image and its mask
        EXPECT_EQ(Le16(image, 14), 32u);      // biBitCount
      }
      HICON icon =
          CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()),
                                   TRUE, 0x00030000, static_cast<int>(size), static_cast<int>(size), 0);
      EXPECT_NE(icon, nullptr) << size;
      if (icon != nullptr) DestroyIcon(icon);
    }
    EXPECT_EQ(found, sizes);
  }
}

// Long section names (".debug_info") live in the symbol table's strings, so a file without a
// symbol table has none; the short ones are checked by name.
TEST(ProgramResources, FilesCarryNoSymbolsAndNoDebugSections) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.Name);
    std::ifstream in(program.Exe, std::ios::binary);
    ASSERT_TRUE(in);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 0x40u);
    // The DOS header keeps the offset of the PE header at 0x3C, hence the 0x40 bytes asked for
    // above. The 24 bytes asked for next are the PE signature and the 20-byte file header.
    const size_t pe = Le32(file, 0x3C);
    ASSERT_GE(file.size(), pe + 24);
    // The length 4 is given because the zero bytes would otherwise end the string after "PE".
    ASSERT_EQ(file.compare(pe, 4, std::string("PE\0\0", 4)), 0);
    const size_t header = pe + 4;
    const unsigned sections = Le16(file, header + 2);
    EXPECT_EQ(Le32(file, header + 8), 0u) << "a symbol table";
    EXPECT_EQ(Le32(file, header + 12), 0u) << "symbols";
    // The section table follows the optional header, whose size is at offset 16 of the file
    // header. Each row has 40 bytes and begins with an 8-byte name.
    const size_t table = header + 20 + Le16(file, header + 16);
    ASSERT_GE(file.size(), table + 40 * sections);
    std::vector<std::string> names;
    for (unsigned i = 0; i < sections; ++i) {
      std::string name = file.substr(table + 40 * i, 8);
      // Cuts the zero padding. A name that fills all 8 bytes has no terminator in the file, but
      // c_str adds one, so strlen stops at 8.
      name.resize(std::strlen(name.c_str()));
      names.push_back(name);
      EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
      // A long name is stored as '/' and an offset, such as "/4", so the test for ".debug" above
      // would not see it.
      EXPECT_NE(name.rfind('/', 0), 0u) << name << ": a long name";
    }
    // Also a check on the walk itself: rows read from a wrong offset would not give this name.
    EXPECT_NE(std::find(names.begin(), names.end(), ".rsrc"), names.end());
  }
}
