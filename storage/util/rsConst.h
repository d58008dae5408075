// Constants of the storage library: key type codes, key option bits, error areas, client
// notification codes and the library's fixed message texts.
//
// Example:
//   TrsStorage storage(nullptr);
//   storage.WriteString(u"\\a\\k", u"text");
//   if (storage.KeyType(u"\\a\\k") != kvString) throw std::logic_error("not a string");
//   try {
//     rsRaiseError(eaGetKeyValue, u"...");
//   } catch (const TrsException& e) {
//     // e.Message(): u"TrsStorage get key value error: ..."
//     if (e.Message() != u"TrsStorage get key value error: ...") throw;
//   }
#pragma once

#include <cstdint>

#include "platform/base/Cxx20.h"

namespace vlmx {

// ---------------------------------------------------------------------------------------------
// Key type codes (TrsKeyValue::kvType). Codes above kvPointer are never produced by the library;
// a key may still carry one, and every conversion treats it as unreadable.
enum : uint16_t {
  kvEmpty = 0,     // no value; the slot is zero
  kvString = 1,    // owned UTF-16 text
  kvBuffer = 2,    // owned counted bytes
  kvInteger = 3,   // 32-bit signed
  kvFloat = 4,     // 64-bit IEEE double
  kvCurrency = 5,  // 64-bit fixed point, the amount times 10000
  kvDateTime = 6,  // double, days since 1899-12-30
  kvBoolean = 7,   // 32-bit; false 0, true written as -1, any non-zero reads as true
  kvPoint = 8,     // X then Y, two 32-bit signed
  kvInt64 = 9,     // 64-bit signed
  kvPointer = 10,  // 64-bit address value, not owned
};

// Key option bits (TrsKeyValue::Options). The other bits are free for callers and travel with the
// value.
enum : uint16_t {
  koSectionAttribute = 0x0001,  // XML: the key is an attribute of its section's element
  koValueAttribute = 0x0002,    // XML: the value is a value attribute of the key's own element
  koNoValueAttribute = 0x0004,  // XML: the value is never a value attribute
  koChanged = 0x0080,           // transient mark used when saving changes only
};

// ---------------------------------------------------------------------------------------------
// Error areas of rsRaiseError: each gives the fixed prefix of the message.
enum TrsErrorArea : uint8_t {
  eaGetKeyValue = 0,    // "TrsStorage get key value error:"
  eaXMLParser = 1,      // "TrsXMLData parser error:"
  eaSetKeyValue = 2,    // "TrsStorage set key value error:"
  eaSearchPrepare = 3,  // "TrsSearch prepare search error:"
  eaSearch = 4,         // "TrsSearch error:"
  eaRegData = 5,        // "TrsRegData error:"
  eaLibrary = 7,        // any other code: "Storage library error:" (the section stream loader)
};

// ---------------------------------------------------------------------------------------------
// Client notification codes, sent by a storage to its bound clients. WParam is a wide string valid
// only during the call, or none; LParam is always 0.
enum TrsClientNotification : uint8_t {
  scnNone = 0,                // never sent
  scnClear = 1,               // end of ClearAll
  scnLoad = 2,                // end of a Merge (and so of a Load) that had storage data
  scnSectionAdd = 3,          // SectionAdd, WParam the section's full name
  scnSectionDelete = 4,       // SectionDelete, WParam the deleted section's full name
  scnSectionModify = 5,       // never sent by the library
  scnSectionClear = 6,        // Clear, WParam the cleared section's full name (empty at the top)
  scnRootSectionChanged = 7,  // RootSection written, WParam the new text
  scnKeyAdd = 8,              // DoKeyAdd, WParam the key's own name
  scnKeyDelete = 9,           // DoKeyDeletion, WParam the key's own name
  scnKeyModify = 10,          // never sent by the library
  scnKeyValueModify = 11,     // never sent by the library
};
inline constexpr int rsClientNotificationCount = 12;

// ---------------------------------------------------------------------------------------------
// Fixed texts. "%s" marks where rsFormat puts its arguments, in order.
inline constexpr char16_t rsStorageVersion[] = u"3.77";

inline constexpr char16_t SrsErrGetKeyValue[] = u"TrsStorage get key value error:";
inline constexpr char16_t SrsErrXMLParser[] = u"TrsXMLData parser error:";
inline constexpr char16_t SrsErrSetKeyValue[] = u"TrsStorage set key value error:";
inline constexpr char16_t SrsErrSearchPrepare[] = u"TrsSearch prepare search error:";
inline constexpr char16_t SrsErrSearch[] = u"TrsSearch error:";
inline constexpr char16_t SrsErrRegData[] = u"TrsRegData error:";
inline constexpr char16_t SrsErrLibrary[] = u"Storage library error:";

inline constexpr char16_t SrsCantReadKey[] = u"Can't read value of key \"%s\" as %s type.";
inline constexpr char16_t SrsCantWriteKey[] = u"Can't write value of key \"%s\" as %s type.";

// Type words of the conversion errors, by requested type.
inline constexpr char16_t SrsTypeString[] = u"string";
inline constexpr char16_t SrsTypeInteger[] = u"integer";
inline constexpr char16_t SrsTypeInt64[] = u"Int64";
inline constexpr char16_t SrsTypeFloat[] = u"float";
inline constexpr char16_t SrsTypeCurrency[] = u"currency";
inline constexpr char16_t SrsTypeDateTime[] = u"DateTime";
inline constexpr char16_t SrsTypeBoolean[] = u"boolean";
inline constexpr char16_t SrsTypePoint[] = u"point";
inline constexpr char16_t SrsTypePointer[] = u"pointer";
inline constexpr char16_t SrsTypeArray[] = u"array";

}  // namespace vlmx
