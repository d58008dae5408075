// Fuzz target: arbitrary bytes read as a binary component stream.
//
// The input is read (1) as a whole root into a test root whose components publish a property
// of every kind, a collection and sub-objects, (2) as the published properties of one such
// component, and (3) printed as form-file text. A root that reads without error must stream
// out again, and its text must read back into an equal root (same text).
#include <cstdint>
#include <cstdlib>

#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "tests/framework/component_test_classes.h"
#include "tests/support/BinaryToText.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Load(TMemoryStream& s, const uint8_t* data, size_t size) {
  s.Write(data, static_cast<int64_t>(size));
  s.SetPosition(0);
}

void ReadRootAndRoundTrip(const uint8_t* data, size_t size) {
  TMemoryStream input;
  Load(input, data, size);
  TTestRoot root(nullptr);
  try {
    ReadComponent(input, &root);
  } catch (const Exception&) {
    return;
  }
  Check(input.Position() <= input.Size());
  WideString text;
  try {
    text = ComponentToText(&root);
  } catch (const EReadError&) {
    return;  // a NaN float has no text form
  }
  TTestRoot copy(nullptr);
  ReadComponentFromText(&copy, text);  // must not raise
  Check(ComponentToText(&copy) == text);
}

void ReadProperties(const uint8_t* data, size_t size) {
  TMemoryStream input;
  Load(input, data, size);
  TAllKinds instance(nullptr);
  try {
    ReadPersistentProperties(input, &instance);
  } catch (const Exception&) {
  }
}

void PrintText(const uint8_t* data, size_t size) {
  TMemoryStream input;
  Load(input, data, size);
  try {
    ObjectBinaryToText(input);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterTestClasses(), true);
  (void)registered;
  TestLog().clear();
  ReadRootAndRoundTrip(data, size);
  ReadProperties(data, size);
  PrintText(data, size);
  return 0;
}
