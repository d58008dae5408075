// Writes the two programs' design data in binary form (the component stream), so the programs
// read their forms without converting the text at every start:
//
//   make_form_binary APPS_DIR      rewrites APPS_DIR/templateup/UpdateFormBinary.inc and
//                                  APPS_DIR/regupdate/RegUpdateFormBinary.inc
//
// The text (each form's DesignText) stays the source; the build target "form-binary" runs this
// after a change to it, and a test fails while the files differ from the text.
#include <cstdio>
#include <exception>
#include <string>

#include "apps/regupdate/RegUpdateForm.h"
#include "apps/templateup/UpdateForm.h"
#include "framework/components/FormText.h"
#include "platform/base/Unicode.h"
#include "platform/core/Streams.h"

using namespace vlmx;

namespace {

std::string IncludeText(const char* formClass, const char* arrayName, const WideString& designText) {
  TMemoryStream binary;
  ObjectTextToBinary(designText, binary);
  std::string text = std::string("// The design data of ") + formClass +
                     " in binary form (the component stream).\n"
                     "// Made from the form's DesignText by apps/buildtools/MakeFormBinary.cpp (build\n"
                     "// target \"form-binary\"); do not edit.\n"
                     "inline constexpr unsigned char " +
                     arrayName + "[] = {";
  const uint8_t* bytes = binary.Memory();
  char item[8];
  for (int64_t i = 0; i < binary.Size(); ++i) {
    text += i % 16 == 0 ? "\n   " : "";
    std::snprintf(item, sizeof item, " 0x%02x,", bytes[i]);
    text += item;
  }
  text += "\n};\n";
  return text;
}

void WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) old.append(buffer, n);
    std::fclose(in);
  }
  if (old == text) return;
  TMemoryStream out;
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  out.SaveToFile(Utf8ToWide(path));
  std::printf("make_form_binary: wrote %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_form_binary APPS_DIR\n");
    return 2;
  }
  try {
    const std::string apps = argv[1];
    WriteIfChanged(
        apps + "/templateup/UpdateFormBinary.inc",
        IncludeText("the template updater's form", "kUpdateFormBinary", Tupdateform::DesignText()));
    WriteIfChanged(
        apps + "/regupdate/RegUpdateFormBinary.inc",
        IncludeText("the registry converter's form", "kRegUpdateFormBinary", TForm2::DesignText()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_form_binary: %s\n", e.what());
    return 1;
  }
  return 0;
}
