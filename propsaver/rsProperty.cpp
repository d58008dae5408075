#include "propsaver/rsProperty.h"

#include <algorithm>
#include <cstddef>

namespace vlmx {

namespace {

constexpr WideStringView kDefaultParams = u"EPD";
constexpr WideStringView kFieldJoint = u"\",\"";  // closing quote, comma, opening quote

// The parse works with 1-based positions that may fall outside the line (before its start or
// beyond the truncated length); these two never read outside it.

// The character at 1-based position pos, or 0 outside the line.
WideChar At(WideStringView s, ptrdiff_t pos) {
  return pos >= 1 && pos <= static_cast<ptrdiff_t>(s.size()) ? s[static_cast<size_t>(pos - 1)] : WideChar{0};
}

// The characters from 1-based position first to last, both included; empty when last < first.
WideString Range(WideStringView s, ptrdiff_t first, ptrdiff_t last) {
  first = std::max<ptrdiff_t>(first, 1);
  last = std::min<ptrdiff_t>(last, static_cast<ptrdiff_t>(s.size()));
  if (last < first) return {};
  return WideString(s.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
}

// 1-based position of the first occurrence, 0 when absent.
ptrdiff_t PosOf(WideStringView s, WideStringView pattern) {
  const size_t i = s.find(pattern);
  return i == WideStringView::npos ? 0 : static_cast<ptrdiff_t>(i) + 1;
}

}  // namespace

WideString TrsProperty::Params() const {
  WideString text;
  text += Enabled ? u'E' : u'D';
  text += u"PCUV"[static_cast<int>(PropType) & 3];
  text += u"DRW"[std::min(static_cast<int>(State), 2)];
  if (StoreEncrypted) text += u'C';
  return text;
}

void TrsProperty::SetParams(WideStringView value) {
  const size_t k = value.size();
  if (k == 0) {
    Enabled = true;
    PropType = ptPublished;
    State = psNormal;
    StoreEncrypted = false;
    return;
  }
  Enabled = value[0] == u'E';
  if (k < 2) {
    PropType = ptPublished;
  } else {
    switch (value[1]) {
      case u'P':
        PropType = ptPublished;
        break;
      case u'C':
        PropType = ptCustom;
        break;
      case u'U':
        PropType = ptUser;
        break;
      case u'V':
        PropType = ptVariable;
        break;
      default:
        break;  // unknown: unchanged
    }
  }
  if (k < 3) {
    State = psNormal;
  } else {
    switch (value[2]) {
      case u'D':
        State = psNormal;
        break;
      case u'R':
        State = psRead;
        break;
      case u'W':
        State = psWrite;
        break;
      default:
        break;  // unknown: unchanged
    }
  }
  StoreEncrypted = k > 3 && value[3] == u'C';
}

WideString TrsProperty::AsString() const {
  WideString line = Name;
  const WideString params = Params();
  const bool plainParams = params == kDefaultParams;
  if (!DefValue.empty() || !SubstName.empty() || !plainParams) {
    line += u",\"";
    line += DefValue;
    line += kFieldJoint;
    line += SubstName;
    line += u"\",";
    if (!plainParams) line += params;
  }
  return line;
}

void TrsProperty::SetAsString(WideStringView line) {
  ptrdiff_t len = static_cast<ptrdiff_t>(line.size());

  // The parameters: the last three or four characters when a comma stands before them and the
  // line does not end in a comma.
  if (len < 3) {
    SetParams({});
  } else {
    int n = 0;
    if (At(line, len - 3) == u',')
      n = 3;
    else if (At(line, len - 4) == u',')
      n = 4;
    if (n > 0 && At(line, len) != u',') {
      SetParams(line.substr(static_cast<size_t>(len - n)));
      len -= n;  // now on the comma before the parameters
    } else {
      SetParams({});
    }
  }

  DefValue.clear();
  SubstName.clear();
  if (len > 0 && At(line, len) == u',') {  // the long form
    const ptrdiff_t p1 = PosOf(line, u",");
    const ptrdiff_t p2 = PosOf(line, kFieldJoint);
    if (p2 > p1) {
      if (At(line, len - 1) == u'"')
        SubstName = Range(line, p2 + 3, len - 2);
      else
        SubstName = Range(line, p2 + 2, len - 1);
      len = p2 + 1;  // the comma between the two quoted fields
    }
    if (p1 > 0 && p1 < len) {
      if (At(line, len - 1) == u'"' && At(line, p1 + 1) == u'"')
        DefValue = Range(line, p1 + 2, len - 2);
      else
        DefValue = Range(line, p1 + 1, len - 1);
      len = p1 - 1;
    } else {
      len -= 1;
    }
  }
  Name = Range(line, 1, len);
  ExtFlags = 0;
}

}  // namespace vlmx
