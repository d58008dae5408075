// Design data: the text form-file syntax and its conversion to the binary component stream
// (framework/components/Filer.h).
//
//   object rsStorage1: TrsStorage          object | inherited | inline, [Name:] Class [ [pos] ]
//     Options = [soSaveOnClose]            sets
//     Active = True                        identifiers: members, True/False, nil, references
//     Caption = 'It''s'#13#10 +            strings: quotes doubled, #nnn or #$hh codes, and
//       ' more'                            + joins pieces across lines
//     Width = -12                          integers (decimal, $hex), floats (1.5, 2e3; suffix
//     Ratio = 0.25                         s single, c currency, d date)
//     Font.Name = 'Arial'                  dotted paths set properties of sub-objects
//     Lines.Strings = ( 'a' 'b' )          lists
//     Data = { 0A0B0C }                    binary data in hexadecimal
//     Items = < item Caption = 'x' end >   collections (item [n] gives an order)
//     object Child: TChild ... end         nested components
//   end
//
// Text is UTF-16 (a UTF-8 overload takes the text as it is embedded in the program). Strings
// made only of ASCII characters and at most 255 long are written as 8-bit strings, all others as
// wide strings, so every character survives. ObjectTextToBinary raises EParserError
// "<reason> on line <n>" for text that does not follow the syntax and keeps nothing between
// calls. (The way back, from the stream to text, is a test tool: tests/support/BinaryToText.h.)
#pragma once

#include <span>
#include <string_view>

#include "platform/base/Exceptions.h"
#include "platform/base/Types.h"
#include "platform/core/Streams.h"

namespace vlmx {

class TComponent;

class EParserError : public EReadError {
 public:
  using EReadError::EReadError;
};

// Writes the signature and the component described by the text at the stream's position.
void ObjectTextToBinary(WideStringView text, TStream& output);

// Creates a form's components from its design data: converts the text and reads it into root
// as ReadComponent does (components in design order, references after all exist, then Loaded).
// Raises EParserError for bad text and the reader's errors otherwise.
void ReadComponentFromText(TComponent* root, WideStringView text);
void ReadComponentFromText(TComponent* root, std::string_view utf8Text);
// The same from design data already converted (ObjectTextToBinary's output, e.g. made at build
// time): raises the reader's errors.
void ReadComponentFromBinary(TComponent* root, std::span<const uint8_t> binary);

}  // namespace vlmx
