// The binary component stream (framework/components/Filer.h) printed in the text form-file syntax
// (framework/components/FormText.h), for tests and fuzz targets that compare streams as text.
//
//   TMemoryStream binary;
//   ObjectTextToBinary(u"object F: TForm\r\nend", binary);
//   binary.SetPosition(0);
//   ObjectBinaryToText(binary);    // the text again, laid out as the printer lays it out
//
// Both raise the reader's EReadError for a malformed stream and keep nothing between calls.
#pragma once

#include "framework/components/FormText.h"
#include "platform/base/Types.h"
#include "platform/core/Streams.h"

namespace vlmx {

class TComponent;

// Reads a signature and a component from the stream's position and gives it as text, two spaces
// of indentation per level, lines ended by CR LF.
WideString ObjectBinaryToText(TStream& input);

// The text of a component as WriteComponent streams it.
WideString ComponentToText(TComponent* component);

}  // namespace vlmx
