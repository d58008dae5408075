// The new template file (".bts"): the settings a form's catalogue holds, written as five lines.
//
//   <?xml version="1.0" ?>
//   <!-- Vellumix 3 Settings -->
//   <DOCUMENT><vellumix3>
//   <copyrighttag.Value></copyrighttag.Value><jpegquality.Value>75</jpegquality.Value>...
//   </vellumix3></DOCUMENT>
//
// Each line ends with CR LF (the last one too); the file is in the system's 8-bit code page
// without a byte-order mark, characters it can't represent becoming '?'. Line 4 holds one
// element per line of the path list, in order: "<" path ">" value text "</" path ">", where the
// path is the list line trimmed of blanks and control characters at both ends. Nothing is
// escaped: a value holding "<" or "&" is written as it is. Passwords stand in plain text: this is
// the format the product reads.
//
// The value text comes from the component that the path's component part (the text before the
// first ".") names in the form, by its kind, the first that fits:
//   combo box or font name item, property part exactly "ItemIndex"   ItemIndex in decimal
//   combo box or font name item, any other property part             Value
//   text or colour item                                              Value
//   check box item                            "cbChecked" when checked, else "cbUnChecked"
//   check box control of the inspector pack   "True" or "False"
//   combo box control                         Text
//   track bar item                            Value (the position in decimal)
//   button edit control                       Text
//   skinned check box, property part "State"  "cbChecked" when checked, else "cbUnChecked"
//   skinned check box, other property part    "True" or "False"
// A path whose component does not exist or is of none of these kinds gets the empty text.
#pragma once

#include "framework/components/StringList.h"
#include "platform/base/Types.h"

namespace vlmx {

class TComponent;

// The value text written for a component (nullptr: none) and a property part (trimmed).
WideString NewTemplateValueText(const TComponent* component, WideStringView propertyPart);

// The five lines of the file for the form's components and the path list.
void BuildNewTemplate(TComponent* form, const TStrings& pathList, TStrings& lines);

// The trimmed path of the first setting whose path or value text the 8-bit code page can't hold
// (some of its characters become '?' in the file); empty when every character is written as
// itself. The values are taken as BuildNewTemplate takes them.
WideString FirstReplacedSetting(TComponent* form, const TStrings& pathList);

// Commits any edit in progress in the form's inspectors, then writes the file through the
// atomic-replace writer, creating or replacing fileName. A file that can't be written raises
// EFCreateError and leaves an existing file as it was. A new file is no more readable than
// templateName, the template its settings came from (readable by its owner alone when that is
// empty); a file replaced keeps its permissions.
void WriteNewTemplate(TComponent* form, const TStrings& pathList, const WideString& fileName,
                      const WideString& templateName = WideString());

}  // namespace vlmx
