// Hive files in Wine's registry text format, on arbitrary bytes. Reading either succeeds or
// raises EHiveFormatError, and the check made before a change raises exactly what parsing does.
// A hive that was read is written twice: with the keys not parsed as their lines, which must read
// back to the same content, and with every key parsed, which must read back to the same content
// and write back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/HiveText.h"

using namespace vlmx;

using namespace Registry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  THive hive, checked;
  try {
    ReadHiveText(hive, input, u"fuzz.reg");
  } catch (const EHiveFormatError&) {
    return 0;
  }
  ReadHiveText(checked, input, u"fuzz.reg");
  std::string parseError, checkError;
  try {
    hive.ParseAll();
  } catch (const EHiveFormatError& e) {
    parseError = e.what();
  }
  try {
    checked.ValidateAll();
  } catch (const EHiveFormatError& e) {
    checkError = e.what();
  }
  if (parseError != checkError) std::abort();
  if (!parseError.empty()) return 0;

  THive fromLines;
  ReadHiveText(fromLines, WriteHiveText(checked), u"lines.reg");  // raises (fails the run) on error
  fromLines.ParseAll();
  if (!SameHiveContent(*hive.Root(), *fromLines.Root())) std::abort();

  const std::string text = WriteHiveText(hive);
  THive back;
  ReadHiveText(back, text, u"back.reg");
  back.ParseAll();
  if (!SameHiveContent(*hive.Root(), *back.Root())) std::abort();
  if (WriteHiveText(back) != text) std::abort();
  if (!SameHiveTextApartFromTimes(text, WriteHiveText(fromLines))) std::abort();
  return 0;
}
