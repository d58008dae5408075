/*
 * Keeps an exception's message as UTF-16 and UTF-8 side by side, so what() only returns a stored
 * pointer.
 */
#include "platform/base/Exceptions.h"

#include "platform/base/Unicode.h"

namespace vlmx {

// FMessage is declared before FWhat, so it already holds the moved text when FWhat is converted.
Exception::Exception(WideString message) : FMessage(std::move(message)), FWhat(WideToUtf8(FMessage)) {}

Exception::Exception(std::string_view utf8Message) : FMessage(Utf8ToWide(utf8Message)), FWhat(utf8Message) {}

void Exception::SetMessage(WideString message) {
  FMessage = std::move(message);
  FWhat = WideToUtf8(FMessage);
}

}  // namespace vlmx
