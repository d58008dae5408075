// ValueReader: what the two halves of TReader share. ValueReader.cpp decodes the tagged values
// of a component stream (bytes, integers, floats, strings, sets, binaries, Variants, skipping);
// Reader.cpp builds properties, collections and components from them.
#pragma once

#include "framework/components/Filer.h"
#include "platform/base/Exceptions.h"

namespace vlmx {

// "Invalid stream format" (EReadError).
[[noreturn]] void RaiseInvalidStreamFormat();

constexpr bool IsIntegerTag(TValueType t) {
  return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64;
}

// Counts nesting of components, lists and collections; too deep raises instead of exhausting
// the stack on a hostile stream.
class TReader::Nesting {
 public:
  static constexpr int kMaxNesting = 200;  // components, lists and collections inside each other

  explicit Nesting(TReader& reader) : FReader(reader) {
    if (++FReader.FNesting > kMaxNesting) {
      --FReader.FNesting;
      RaiseInvalidStreamFormat();
    }
  }
  ~Nesting() { --FReader.FNesting; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  TReader& FReader;
};

}  // namespace vlmx
