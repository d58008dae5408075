// Fuzz target: arbitrary bytes taken as UTF-8 lines of a property saver's list.
//
// Each line is parsed into one entry that keeps what the previous line left, as the saver does;
// the fields must be pieces of the line and the parameters three or four letters, and a
// formatted entry must parse back to itself. Then the lines become the list of a saver on a root
// whose component publishes a property of every kind, which saves into a storage and loads back
// twice (the second load reads what the first save and load left); any outcome but a crash is
// fine.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/base/Unicode.h"
#include "propsaver/rsPropSaver.h"
#include "propsaver/rsProperty.h"
#include "storage/core/rsStorage.h"
#include "tests/framework/component_test_classes.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same(const TrsProperty& a, const TrsProperty& b) {
  return a.Name == b.Name && a.DefValue == b.DefValue && a.SubstName == b.SubstName &&
         a.Params() == b.Params();
}

void ParseLines(const std::vector<WideString>& lines) {
  TrsProperty entry;
  for (const WideString& line : lines) {
    entry.SetAsString(line);
    Check(entry.Name.size() <= line.size() && entry.DefValue.size() <= line.size() &&
          entry.SubstName.size() <= line.size());
    Check(line.find(entry.Name) == 0);
    const WideString params = entry.Params();
    Check(params.size() == 3 || params.size() == 4);
    Check(entry.ExtFlags == 0);
    // A formatted entry reads back as itself unless the syntax, which has no escaping, can't say
    // it: a comma or a quote in the path can make its end look like fields or parameters, a quote
    // in a field can end it early, and a comma at a field's edge puts a second joint ('","') in
    // the line, of which the parse takes the first (",,," gives the default text ",", and its
    // line a,",","", reads back with an empty default and the substitute name ,").
    const WideString formatted = entry.AsString();
    size_t joints = 0;
    for (size_t at = formatted.find(u"\",\""); at != WideString::npos; at = formatted.find(u"\",\"", at + 1))
      ++joints;
    if (entry.Name.find_first_of(u",\"") == WideString::npos &&
        entry.DefValue.find(u'"') == WideString::npos && entry.SubstName.find(u'"') == WideString::npos &&
        joints <= 1) {
      TrsProperty back = entry;
      back.SetAsString(formatted);
      Check(Same(back, entry));
    }
  }
}

void SaveAndLoad(const std::vector<WideString>& lines) {
  TestLog().clear();
  TTestRoot root(nullptr);
  auto* kinds = new TAllKinds(&root);
  kinds->SetName(u"kinds");
  auto* storage = new TrsStorage(&root);
  storage->SetName(u"storage");
  auto* saver = new TrsPropSaver(&root);
  saver->SetStorage(storage);
  saver->SetRootSection(u"fuzz");
  for (const WideString& line : lines) saver->Properties()->Add(line);
  for (auto step : {&TrsPropSaver::SaveValues, &TrsPropSaver::LoadValues, &TrsPropSaver::SaveValues,
                    &TrsPropSaver::LoadValues}) {
    try {
      (saver->*step)();
    } catch (const Exception&) {
    }
    Check(saver->States().Empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterTestClasses(), rsRegisterPropSaverClasses(), true);
  (void)registered;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<WideString> lines;
  size_t start = 0;
  while (start <= bytes.size() && lines.size() < 64) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.push_back(Utf8ToWide(bytes.substr(start, end - start)));
    start = end + 1;
  }
  ParseLines(lines);
  SaveAndLoad(lines);
  return 0;
}
