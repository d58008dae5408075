// The exception hierarchy. Every failure of the platform layer and of the library is an
// exception derived from Exception; its message is UTF-16 text, what() gives it as UTF-8.
//
//   Exception
//     EConvertError        a text that is not a valid number or date
//     EVariantError        a Variant that can't be converted to the requested kind
//     EListError           an index outside a list
//     EComponentError      an invalid or duplicate component name
//     EOSError             an operating-system call failed (ErrorCode holds its code)
//     EStreamError
//       EFOpenError        "Cannot open file "%s". <reason>"
//       EFCreateError      "Cannot create file "%s". <reason>"
//       EFilerError
//         EReadError       "Stream read error", malformed component streams
//         EWriteError      "Stream write error"
//   (TrsException, the storage library's own class, lives in storage/.)
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/base/Types.h"

namespace vlmx {

class Exception : public std::exception {
 public:
  explicit Exception(WideString message);
  explicit Exception(std::string_view utf8Message);
  ~Exception() override = default;

  const WideString& Message() const noexcept { return FMessage; }
  void SetMessage(WideString message);
  const char* what() const noexcept override { return FWhat.c_str(); }

  // Where the failure happened, as far as the code that raised it or let it pass knew. Neither
  // is part of the message; a program shows them in front of it ("FILE:LINE:COLUMN: ITEM: ...").
  // The position in a text document being read: 1-based line and column (in characters), 0 and
  // 0 when unknown.
  int32_t Line() const noexcept { return FLine; }
  int32_t Column() const noexcept { return FColumn; }
  void SetPosition(int32_t line, int32_t column) noexcept {
    FLine = line;
    FColumn = column;
  }
  // The item being handled, such as the setting ("component.Property") a value was meant for;
  // empty when unknown.
  const WideString& Item() const noexcept { return FItem; }
  void SetItem(WideString item) { FItem = std::move(item); }

 private:
  WideString FMessage;
  std::string FWhat;
  int32_t FLine = 0, FColumn = 0;
  WideString FItem;
};

#define VLMX_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {               \
   public:                                 \
    using Base::Base;                      \
  }

VLMX_DECLARE_EXCEPTION(EConvertError, Exception);
VLMX_DECLARE_EXCEPTION(EVariantError, Exception);
VLMX_DECLARE_EXCEPTION(EListError, Exception);
VLMX_DECLARE_EXCEPTION(EComponentError, Exception);
VLMX_DECLARE_EXCEPTION(EStreamError, Exception);
VLMX_DECLARE_EXCEPTION(EFOpenError, EStreamError);
VLMX_DECLARE_EXCEPTION(EFCreateError, EStreamError);
VLMX_DECLARE_EXCEPTION(EFilerError, EStreamError);
VLMX_DECLARE_EXCEPTION(EReadError, EFilerError);
VLMX_DECLARE_EXCEPTION(EWriteError, EFilerError);

#undef VLMX_DECLARE_EXCEPTION

class EOSError : public Exception {
 public:
  EOSError(uint32_t errorCode, WideString message) : Exception(std::move(message)), ErrorCode(errorCode) {}
  uint32_t ErrorCode;
};

}  // namespace vlmx
