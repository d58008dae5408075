// TReader, values: the tagged values of a component stream, read with the stream never read
// past its end (see Filer.h).
#include "framework/components/ValueReader.h"

#include <cmath>
#include <cstring>

#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"

namespace vlmx {

void RaiseInvalidStreamFormat() { throw EReadError(u"Invalid stream format"); }

namespace {

// The 80-bit extended format: sign and 15-bit exponent above a 64-bit mantissa with an explicit
// integer bit.
double ExtendedToDouble(const uint8_t* p) {
  // The layout is little-endian: bytes 0 to 7 hold the mantissa, bytes 8 and 9 the sign and
  // exponent.
  const uint64_t mantissa = LoadLE<uint64_t>(p);
  const uint16_t signExp = LoadLE<uint16_t>(p + 8);
  const bool negative = (signExp & 0x8000) != 0;
  const int exponent = signExp & 0x7FFF;
  double value;
  // An all-ones exponent means infinity, or NaN when a bit other than the integer bit is set; the
  // shift drops that bit before the test. Finite values are the mantissa scaled by a power of two:
  // 1.0 has mantissa 2^63 and exponent 16383, so ldexp gets 2^63 and -63 and gives 1. A zero
  // exponent scales like exponent 1.
  if (exponent == 0x7FFF)
    value = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
  else if (exponent == 0 && mantissa == 0)
    value = 0;
  else
    value = std::ldexp(static_cast<double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  return negative ? -value : value;
}

}  // namespace

TReader::TReader(TStream& stream) : TFiler(stream) {}

// A pending byte was taken from the stream but not consumed, so the stream steps back one byte and
// its next user starts right after the last value read. An exception must not leave a destructor,
// hence the empty catch.
TReader::~TReader() {
  if (!FHasPeek) return;
  try {
    FStream.Seek(-1, TSeekOrigin::soCurrent);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------------
// Bytes

uint8_t TReader::ReadByte() {
  if (FHasPeek) {
    FHasPeek = false;
    return FPeek;
  }
  uint8_t b;
  FStream.ReadBuffer(&b, 1);
  return b;
}

void TReader::Read(void* data, size_t size) {
  auto* out = static_cast<uint8_t*>(data);
  // A zero-length read must return before the peek is looked at, or it would eat the pending byte,
  // write to an empty buffer and wrap size around.
  if (size == 0) return;
  // The pending byte precedes whatever the stream holds: a 4-byte read then takes one byte from
  // FPeek and three from the stream.
  if (FHasPeek) {
    *out++ = FPeek;
    FHasPeek = false;
    --size;
  }
  if (size > 0) FStream.ReadBuffer(out, static_cast<int64_t>(size));
}

// Called with a count from the stream before a buffer of that size is allocated, so a corrupt
// count raises instead of claiming gigabytes. The stream position is already past a pending byte,
// which is why that byte is added back.
void TReader::CheckAvailable(uint64_t size) {
  const int64_t remaining = FStream.Size() - FStream.Position() + (FHasPeek ? 1 : 0);
  if (remaining < 0 || size > static_cast<uint64_t>(remaining)) throw EReadError(u"Stream read error");
}

// ---------------------------------------------------------------------------------------------
// Values

TValueType TReader::ReadValue() { return static_cast<TValueType>(ReadByte()); }

// Peeks at the next tag; repeated calls give the same one until ReadByte or Read consumes it. The
// flag is set only after the read succeeded, so a failure leaves no stale byte.
TValueType TReader::NextValue() {
  if (!FHasPeek) {
    FPeek = ReadByte();
    FHasPeek = true;
  }
  return static_cast<TValueType>(FPeek);
}

// Leaves the end marker pending; the caller still has to consume it with ReadValue.
bool TReader::EndOfList() { return NextValue() == vaNull; }

void TReader::CheckValue(TValueType value) {
  if (ReadValue() != value) InvalidValue();
}

void TReader::InvalidValue() { throw EReadError(u"Invalid property value"); }

int32_t TReader::ReadInteger() {
  const int64_t v = ReadInt64();
  // The value decides, not the tag: a vaInt64 holding 5 is accepted, one holding 2^31 raises.
  if (v < INT32_MIN || v > INT32_MAX) InvalidValue();
  return static_cast<int32_t>(v);
}

// Accepts each of the four widths and sign-extends, so a vaInt8 byte of 0xFF gives -1.
int64_t TReader::ReadInt64() {
  uint8_t b[8];
  switch (ReadValue()) {
    case vaInt8:
      Read(b, 1);
      return static_cast<int8_t>(b[0]);
    case vaInt16:
      Read(b, 2);
      return LoadLE<int16_t>(b);
    case vaInt32:
      Read(b, 4);
      return LoadLE<int32_t>(b);
    case vaInt64:
      Read(b, 8);
      return LoadLE<int64_t>(b);
    default:
      InvalidValue();
  }
}

double TReader::ReadFloat() {
  // Only peeked, because ReadInt64 reads the tag itself; the other branches consume it below.
  const TValueType t = NextValue();
  if (IsIntegerTag(t)) return static_cast<double>(ReadInt64());
  uint8_t b[10];
  ReadValue();
  switch (t) {
    case vaExtended:
      Read(b, 10);
      return ExtendedToDouble(b);
    case vaDouble:
    case vaDate: {
      Read(b, 8);
      return LoadLE<double>(b);
    }
    case vaSingle: {
      Read(b, 4);
      return LoadLE<float>(b);
    }
    case vaCurrency:
      Read(b, 8);
      // Currency is stored as an integer count of ten-thousandths: 12345 becomes 1.2345.
      return static_cast<double>(LoadLE<int64_t>(b)) / 10000.0;
    default:
      InvalidValue();
  }
}

float TReader::ReadSingle() { return static_cast<float>(ReadFloat()); }

Currency TReader::ReadCurrency() {
  // A stored currency is taken over as its raw integer, which avoids rounding through double;
  // other numeric tags go through ReadFloat.
  if (NextValue() == vaCurrency) {
    ReadValue();
    uint8_t b[8];
    Read(b, 8);
    return Currency::FromRaw(LoadLE<int64_t>(b));
  }
  return vlmx_rtti_detail::CurrencyFromDouble(ReadFloat());
}

TDateTime TReader::ReadDate() { return ReadFloat(); }

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case vaTrue:
      return true;
    case vaFalse:
      return false;
    default:
      InvalidValue();
  }
}

// Expects the tag to be consumed already and passed as type. This method and ReadAnsiValue call
// each other, but vaWString is decoded here and the byte strings there, so the calls end.
WideString TReader::ReadStringValue(TValueType type) {
  uint8_t b[4];
  switch (type) {
    case vaString:
    case vaLString:
      return AnsiToWide(ReadAnsiValue(type));
    case vaWString: {
      Read(b, 4);
      const uint32_t count = LoadLE<uint32_t>(b);
      // The count is in UTF-16 units and is doubled in 64 bits; 0x80000000 units would wrap to 0
      // bytes in 32.
      CheckAvailable(uint64_t{count} * 2);
      std::string bytes(size_t{count} * 2, '\0');
      Read(bytes.data(), bytes.size());
      return Utf16LEToWide(bytes);
    }
    case vaUTF8String:
      return Utf8ToWide(ReadAnsiValue(vaLString));
    default:
      InvalidValue();
  }
}

// Returns the stored bytes unconverted, so vaUTF8String yields UTF-8 here; only the remaining
// string form is converted to ANSI.
AnsiString TReader::ReadAnsiValue(TValueType type) {
  size_t count;
  if (type == vaString) {
    count = ReadByte();
  } else if (type == vaLString || type == vaUTF8String) {
    uint8_t b[4];
    Read(b, 4);
    count = LoadLE<uint32_t>(b);
    CheckAvailable(count);
  } else {
    return WideToAnsi(ReadStringValue(type));
  }
  AnsiString s(count, '\0');
  Read(s.data(), count);
  return s;
}

WideString TReader::ReadString() { return ReadStringValue(ReadValue()); }

AnsiString TReader::ReadAnsiString() {
  const TValueType t = ReadValue();
  // UTF-8 has to go by way of wide text, as ReadAnsiValue would hand back its bytes as they are.
  if (t == vaUTF8String) return WideToAnsi(ReadStringValue(t));
  return ReadAnsiValue(t);
}

// False, True, nil and Null have tags of their own with no text behind them, as WriteIdent stores
// them, and are turned back into words here.
WideString TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent:
      return ReadStr();
    case vaFalse:
      return u"False";
    case vaTrue:
      return u"True";
    case vaNil:
      return u"nil";
    case vaNull:
      return u"Null";
    default:
      InvalidValue();
  }
}

// The set is a run of names closed by an empty one, each setting the bit of its ordinal: ordinal 3
// adds 8. Ordinals outside 0 to 31 have no bit in the mask and raise.
uint32_t TReader::ReadSet(const TEnumInfo& info) {
  if (ReadValue() != vaSet) InvalidValue();
  uint32_t bits = 0;
  for (;;) {
    const WideString name = ReadStr();
    if (name.empty()) break;
    const int ordinal = info.Value(name);
    if (ordinal < 0 || ordinal >= 32) InvalidValue();
    bits |= uint32_t{1} << ordinal;
  }
  return bits;
}

RawBytes TReader::ReadBinary() {
  if (ReadValue() != vaBinary) InvalidValue();
  uint8_t b[4];
  Read(b, 4);
  const uint32_t count = LoadLE<uint32_t>(b);
  CheckAvailable(count);
  RawBytes data(count, '\0');
  Read(data.data(), count);
  return data;
}

Variant TReader::ReadVariant() {
  // The tag is only peeked, since most of the readers called below consume it themselves; the
  // cases that don't need that call ReadValue first.
  const TValueType t = NextValue();
  switch (t) {
    case vaNil:
      ReadValue();
      return Variant();
    case vaNull:
      ReadValue();
      return Variant::Null();
    case vaInt8:
    case vaInt16:
    case vaInt32:
      return Variant(ReadInteger());
    case vaInt64:
      return Variant(ReadInt64());
    case vaExtended:
    case vaDouble:
      return Variant(ReadFloat());
    case vaSingle:
      return Variant(ReadSingle());
    case vaCurrency:
      return Variant(ReadCurrency());
    case vaDate:
      return Variant::FromDate(ReadFloat());
    case vaFalse:
    case vaTrue:
      return Variant(ReadBoolean());
    // Only vaLString gives an ANSI Variant. vaString becomes wide, because WriteString uses that
    // tag for short ASCII wide text, while WriteVariant stores ANSI Variants as vaLString.
    case vaLString:
      ReadValue();
      return Variant::FromAnsi(ReadAnsiValue(vaLString));
    case vaString:
    case vaWString:
    case vaUTF8String:
      return Variant(ReadString());
    default:
      InvalidValue();
  }
}

void TReader::SkipValue() {
  Nesting nesting(*this);
  uint8_t b[4];
  // Skips by seeking, after checking that the bytes exist, so a bad count raises here rather than
  // moving past the end. A pending byte counts as the first one skipped.
  auto skip = [this](uint64_t count) {
    CheckAvailable(count);
    if (count > 0 && FHasPeek) {
      FHasPeek = false;
      --count;
    }
    if (count > 0) FStream.Seek(static_cast<int64_t>(count), TSeekOrigin::soCurrent);
  };
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      return;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadValue();
      return;
    case vaInt8:
      return skip(1);
    case vaInt16:
      return skip(2);
    case vaInt32:
    case vaSingle:
      return skip(4);
    case vaInt64:
    case vaDouble:
    case vaCurrency:
    case vaDate:
      return skip(8);
    case vaExtended:
      return skip(10);
    case vaString:
    case vaIdent:
      return skip(ReadByte());
    case vaBinary:
    case vaLString:
    case vaUTF8String:
      Read(b, 4);
      return skip(LoadLE<uint32_t>(b));
    case vaWString:
      Read(b, 4);
      return skip(uint64_t{LoadLE<uint32_t>(b)} * 2);
    case vaSet:
      while (!ReadStr().empty()) {
      }
      return;
    case vaCollection:
      while (!EndOfList()) {
        if (IsIntegerTag(NextValue())) SkipValue();
        SkipValue();
      }
      ReadValue();
      return;
    // The length of an unknown tag's data is unknown too, so there is no place to resume from.
    default:
      RaiseInvalidStreamFormat();
  }
}

// Names carry no tag: one length byte, then that many bytes of UTF-8. A zero length gives the
// empty string that ends a set.
WideString TReader::ReadStr() {
  const uint8_t count = ReadByte();
  std::string s(count, '\0');
  Read(s.data(), count);
  return Utf8ToWide(s);
}

void TReader::ReadSignature() {
  const int64_t remaining = FStream.Size() - FStream.Position() + (FHasPeek ? 1 : 0);
  // Checked first so that a stream too short for the signature reports a bad format, not a read
  // error.
  if (remaining < 4) RaiseInvalidStreamFormat();
  char signature[4];
  Read(signature, 4);
  if (std::memcmp(signature, "TPF0", 4) != 0) RaiseInvalidStreamFormat();
}

// The prefix is optional. A byte of 0xF0 or above carries flags in its low four bits, so 0xF2
// gives flags 2; a lower byte stays pending for the next read, and both outputs stay 0.
void TReader::ReadPrefix(uint8_t& flags, int& childPos) {
  flags = 0;
  childPos = 0;
  if ((NextValue() & 0xF0) != 0xF0) return;
  flags = ReadByte() & 0x0F;
  if ((flags & ffChildPos) != 0) {
    if (!IsIntegerTag(NextValue())) RaiseInvalidStreamFormat();
    childPos = ReadInteger();
  }
}

}  // namespace vlmx
