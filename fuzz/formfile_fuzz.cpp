// Fuzz target: arbitrary bytes taken as UTF-8 design data in the text form-file syntax.
//
// The text is converted to the binary component stream; what converts must print as text and
// that text must convert to the very same bytes. The text is also read into a test root whose
// components publish a property of every kind (any outcome but a crash is fine).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "platform/base/Unicode.h"
#include "tests/framework/component_test_classes.h"
#include "tests/support/BinaryToText.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ConvertAndRoundTrip(const WideString& text) {
  TMemoryStream binary;
  try {
    ObjectTextToBinary(text, binary);
  } catch (const EParserError&) {
    return;
  }
  binary.SetPosition(0);
  const WideString printed = ObjectBinaryToText(binary);  // must not raise
  TMemoryStream again;
  ObjectTextToBinary(printed, again);  // must not raise
  Check(again.Size() == binary.Size());
  Check(std::memcmp(again.Memory(), binary.Memory(), static_cast<size_t>(binary.Size())) == 0);
}

void ReadIntoRoot(const WideString& text) {
  TTestRoot root(nullptr);
  try {
    ReadComponentFromText(&root, text);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterTestClasses(), true);
  (void)registered;
  TestLog().clear();
  const WideString text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  ConvertAndRoundTrip(text);
  ReadIntoRoot(text);
  return 0;
}
