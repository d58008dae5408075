// Hive files in Wine's registry text format, on arbitrary bytes. Reading either succeeds or
// raises EHiveFormatError; a hive that was read is written again, and the written text must read
// back to the same content and write back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/HiveText.h"

using namespace Registry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THive hive;
  try {
    ReadHiveText(hive, std::string(reinterpret_cast<const char*>(data), size), u"fuzz.reg");
    hive.ParseAll();
  } catch (const EHiveFormatError&) {
    return 0;
  }
  const std::string text = WriteHiveText(hive);
  THive back;
  ReadHiveText(back, text, u"back.reg");  // raises (and so fails the run) if the writer erred
  back.ParseAll();
  if (!SameHiveContent(*hive.Root(), *back.Root())) std::abort();
  if (WriteHiveText(back) != text) std::abort();
  return 0;
}
