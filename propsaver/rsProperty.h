// rsProperty: one entry of a property saver's list, parsed from its line of text and formatted
// back.
//
// Example:
//   TrsProperty p;
//   p.SetAsString(u"copyrighttag.Value,\"0\",\"tag\",EPR");
//   // p.Name u"copyrighttag.Value", p.DefValue u"0", p.SubstName u"tag", p.State psRead,
//   // p.NameInData() u"tag"; p.AsString() gives the same line again
//   if (p.Name != u"copyrighttag.Value" || p.DefValue != u"0" || p.NameInData() != u"tag" ||
//       p.AsString() != u"copyrighttag.Value,\"0\",\"tag\",EPR")
//     throw std::logic_error("not as shown");
//
// A line is the property path alone, or the path followed by three comma-separated fields: the
// default text in double quotes, the substitute key name in double quotes, and the parameter
// text (3 or 4 letters, or nothing):  path,"default","substitute",EPD
// There is no escaping: quotes and commas inside the fields are taken literally wherever the
// parse allows it. A parse starts from the fields the previous parse left: an unknown type or
// direction letter keeps the value that is there. Parsing never fails; every line gives some
// entry. A plain value class; not thread-safe.
#pragma once

#include <cstdint>

#include "framework/rtti/TypeInfo.h"
#include "platform/base/Types.h"

namespace vlmx {

// What an entry addresses: a published property of a component found by the path; a value
// supplied by a custom property provider; a value supplied by the saver's user-property events;
// a variable read through the saver's variable accessor.
enum TrsPropertyType { ptPublished, ptCustom, ptUser, ptVariable };
VLMX_ENUM(TrsPropertyType, ptPublished, ptCustom, ptUser, ptVariable)

// Direction: loaded and saved; only loaded (a save leaves its key alone); only saved.
enum TrsPropertyState { psNormal, psRead, psWrite };
VLMX_ENUM(TrsPropertyState, psNormal, psRead, psWrite)

class TrsProperty {
 public:
  TrsProperty() = default;

  WideString Name;       // the property path: component, point, property (more points allowed)
  WideString SubstName;  // the key name to use instead of Name, when not empty
  WideString DefValue;   // the default value text
  bool Enabled = true;
  TrsPropertyType PropType = ptPublished;
  TrsPropertyState State = psNormal;
  uint32_t ExtFlags = 0;  // free for callers and handlers; every parse sets it to 0
  bool StoreEncrypted = false;

  // The key name under which the value lives: SubstName when not empty, else Name.
  const WideString& NameInData() const { return SubstName.empty() ? Name : SubstName; }

  // One letter per parameter: E/D (enabled), P/C/U/V (type), D/R/W (direction), and a fourth "C"
  // only when StoreEncrypted. Writing: an empty text resets all four ("EPD"); otherwise the first
  // letter enables only when it is "E", a missing second or third letter resets its field, an
  // unknown one keeps it, and the fourth sets StoreEncrypted only when it is "C".
  WideString Params() const;
  void SetParams(WideStringView value);

  // The whole line. The long form is written only when there is a default text, a substitute
  // name or parameters other than "EPD"; an entry with only a default text thus ends in a comma.
  WideString AsString() const;
  void SetAsString(WideStringView line);
};

}  // namespace vlmx
