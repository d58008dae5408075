// The kinds of the inspector items and controls, for callers that branch on them (the template
// writer, tests). Each test is true for the class named and for everything derived from it.
//
//   if (IsComboBoxItem(c)) ...      // a combo box item; a font name item is one too
//
// RegisterControlClasses registers every class of framework/controls in the class registry, so
// that design data can create them; calling it again does nothing. Single-threaded.
#pragma once

#include "platform/base/Cxx20.h"

namespace vlmx {

class TObject;

bool IsTextItem(const TObject* c);      // text item; combo box, font name and colour items too
bool IsComboBoxItem(const TObject* c);  // combo box item; font name items too
bool IsFontNameItem(const TObject* c);
bool IsColorItem(const TObject* c);
bool IsTrackBarItem(const TObject* c);
bool IsCheckBoxItem(const TObject* c);
bool IsNxCheckBox(const TObject* c);       // the check box control of the inspector pack
bool IsComboBoxControl(const TObject* c);  // TNxComboBox
bool IsButtonEdit(const TObject* c);       // TNxButtonEdit
bool IsSkinnedCheckBox(const TObject* c);  // TsCheckBox

void RegisterControlClasses();

}  // namespace vlmx
