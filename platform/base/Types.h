// Basic types shared by every layer.
//
//   WideString  UTF-16 text: every name and text value.
//   AnsiString  8-bit text in the system's code page (Windows-1252 on Linux, CP_ACP on Windows).
//   RawBytes    an 8-bit string used as a byte container (binary values, cipher data, codec
//               results); its length is the byte count.
//   TDateTime   days since 1899-12-30, the fraction being the time of day.
//   Currency    the amount times 10000, as a 64-bit integer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Cxx20.h"

namespace vlmx {

using WideChar = char16_t;
using WideString = std::u16string;
using WideStringView = std::u16string_view;
using AnsiString = std::string;
using RawBytes = std::string;
using TDateTime = double;

struct Currency {
  int64_t Value = 0;  // amount * 10000

  static constexpr Currency FromRaw(int64_t raw) { return Currency{raw}; }
  static constexpr Currency FromUnits(int64_t units) { return Currency{units * 10000}; }
  friend constexpr bool operator==(Currency a, Currency b) { return a.Value == b.Value; }
  friend constexpr auto operator<=>(Currency a, Currency b) { return a.Value <=> b.Value; }
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend constexpr bool operator==(TPoint a, TPoint b) { return a.X == b.X && a.Y == b.Y; }
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace vlmx
