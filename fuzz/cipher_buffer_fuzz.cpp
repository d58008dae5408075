// Fuzz target: arbitrary bytes decrypted as a cipher buffer by TAESChipher, through the buffer,
// stream and string forms, with fixed keys in ECB and CBC.
//
// Input: one control byte, then the cipher buffer.
//   bit 0      mode (ECB, CBC)
//   bits 1-2   key length and key text (0: 128 bits, 1: 192 bits with a UTF-16 key, 2-3: 256 bits)
//   bits 3-4   room given to the buffer form: the size it asks for (at most the source size),
//              that size minus one, the source size, or none (a size query)
//   bits 5-7   unused
// Every destination is a heap block of exactly the room announced, so any write beyond it is
// caught by AddressSanitizer. The three forms must agree, and a successful decryption must
// encrypt back to the same length field and whole blocks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "crypto/dsrAES.h"
#include "platform/core/Streams.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

TAESChipher MakeCipher(uint8_t control) {
  TAESChipher cipher;
  cipher.SetMode((control & 1) ? cmCBC : cmECB);
  switch ((control >> 1) & 3) {
    case 0:
      cipher.SetKeyBits(ck128);
      cipher.SetKey(u"fuzz-key");
      break;
    case 1:
      cipher.SetKeyBits(ck192);
      cipher.SetKey(u"\u20ACuro key");
      break;
    default:
      cipher.SetKeyBits(ck256);
      cipher.SetKey(u"fuzzkey0abcdefghijklmnopqrstuvwxyz01234567");  // 42 characters, cut to 32
      break;
  }
  if (control & 1)
    for (int i = 0; i < 16; ++i) cipher.InitVector[i] = static_cast<uint8_t>(i * 17);
  return cipher;
}

int32_t LengthField(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t control = data[0];
  const uint8_t* src = data + 1;
  const auto count = static_cast<int32_t>(size - 1);
  TAESChipher cipher = MakeCipher(control);

  // The buffer form, asked for its size first.
  int32_t asked = 0;
  const int32_t query = cipher.BufferDecrypt(count > 0 ? src : nullptr, count, nullptr, asked);
  Check(query == -1 || query == 0 || query == -5 || query == -3 || query == -2);
  if (query == -3) Check(asked > 0 && asked == LengthField(src));

  // The size answered comes from the untrusted length field: like any careful caller, never
  // allocate more than the source could decrypt to.
  const int32_t answer = query == -3 ? std::min(asked, count) : 0;
  int32_t room = 0;
  switch ((control >> 3) & 3) {
    case 0:
      room = answer;
      break;
    case 1:
      room = answer > 0 ? answer - 1 : 0;
      break;
    case 2:
      room = count;
      break;
    default:
      room = 0;
      break;
  }
  const bool noDest = ((control >> 3) & 3) == 3;
  std::unique_ptr<uint8_t[]> dest(new uint8_t[room > 0 ? room : 1]);
  int32_t destCount = room;
  const int32_t r =
      cipher.BufferDecrypt(count > 0 ? src : nullptr, count, noDest ? nullptr : dest.get(), destCount);
  Check(r == count || (r <= 0 && r >= -5 && r != -4));
  if (r > 0) {
    const int32_t n = LengthField(src);
    Check(destCount == n && n <= room);
    // Decrypted bytes encrypt back to the same length field and the same whole blocks (the
    // padding of the last block need not have been zero).
    int32_t sealedCount = 0;
    Check(cipher.BufferEncrypt(nullptr, n, nullptr, sealedCount) == -3 && sealedCount == count);
    std::unique_ptr<uint8_t[]> sealed(new uint8_t[sealedCount]);
    Check(cipher.BufferEncrypt(dest.get(), n, sealed.get(), sealedCount) == n);
    const size_t same = 4 + 16 * static_cast<size_t>((n - 1) / 16);
    Check(std::memcmp(sealed.get(), src, same) == 0);
  } else if (r == -3) {
    Check(destCount == LengthField(src) && destCount > room);
  } else {
    Check(destCount == room);
  }

  // The string form gives the plain bytes exactly when the buffer form succeeds.
  const RawBytes plain = cipher.StringDecrypt(std::string_view(reinterpret_cast<const char*>(src), count));
  const bool decodable = r > 0 || (r == -3 && query == -3 && asked <= count);
  if (r > 0)
    Check(plain.size() == static_cast<size_t>(destCount) &&
          std::memcmp(plain.data(), dest.get(), destCount) == 0);
  if (!decodable) Check(plain.empty());

  // The stream form reads the same buffer after a prefix and writes what the string form gave.
  TMemoryStream in, out;
  in.WriteBuffer("pre", 3);
  if (count > 0) in.WriteBuffer(src, count);
  in.SetPosition(3);
  const int32_t s = cipher.StreamDecrypt(&in, &out);
  if (!plain.empty()) {
    Check(s == count && out.Size() == static_cast<int64_t>(plain.size()));
    Check(std::memcmp(out.Memory(), plain.data(), plain.size()) == 0);
  } else {
    Check(s <= 0 && out.Size() == 0 && in.Position() == 3);
  }
  return 0;
}
