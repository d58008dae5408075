// The settings catalogue: the model of the image converter's user settings that both converter
// programs hold. It is a design-data fragment (the hidden inspector NextInspector1 with its 58
// items, three of them group headers, and the invisible controls imageformat, multitifffilename,
// savein, keep_structure and savetoorginalfolder, with their initial values and choices) and the
// 61 property paths ("jpegquality.Value"...) that name the persisted values, in their fixed order.
//
// A program's form includes the fragment in its own design data, nested in the form's object:
//
//   WideString text = u"object updateform: Tupdateform\n"
//                     u"  ClientWidth = 582\n" +
//                     CatalogueDesignText() +
//                     u"  object setlist: TMemo\n    Visible = False\n    Lines.Strings = " +
//                     CataloguePathListText() + u"\n  end\n" ...
//                     u"end\n";
//   InitializeForm(text);                                  // in the form's constructor
//
// The registry converter adds its combo box NxComboBox2 after the two combo boxes:
//   CatalogueDesignText(ImageFormatComboBoxText(u"NxComboBox2"))
//
// Components are found through the form (FindComponent, case ignored); their kinds through
// framework/controls/ControlKinds.h. The path "saveinfolder.Text" names no component.
#pragma once

#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

inline constexpr int kCatalogueItemCount = 58;  // inspector items, the three headers included
inline constexpr int kCataloguePathCount = 61;

// The 61 property paths, in order.
const std::vector<WideString>& CataloguePropertyPaths();

// The paths as a design-data list value, "(" + one quoted path per line + ")", for
// Lines.Strings or Properties.Strings.
WideString CataloguePathListText();

// The fragment's text: object blocks, each line ended by LF, to be nested in a form's object.
// insertAfterComboBoxes (object blocks) goes between multitifffilename and savein. Registers the
// classes the fragment names (RegisterCatalogueClasses).
WideString CatalogueDesignText(WideStringView insertAfterComboBoxes = {});

// The object block of a combo box control named `name` with imageformat's choices, initial text
// and settings.
WideString ImageFormatComboBoxText(WideStringView name);

// Registers the classes of framework/forms and framework/controls that design data name, and lets
// the library's design-time component search look into the open forms and data modules
// (rsFindComponent). Calling it again does nothing more.
void RegisterCatalogueClasses();

}  // namespace vlmx
