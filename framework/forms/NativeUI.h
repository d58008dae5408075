// The platform's own user interface, where it has one (Windows): real top-level windows for the
// forms that are shown, with their visible controls (a panel's text, push buttons), the system's
// open-file dialog and message boxes, and the system's message loop.
//
// Example (Linux):
//   TUIDriverScope scope(NativeUIDriver());  // framework/forms/ProgramEntry.h does this
//   // Application->Run(): the main form is a real window now, where there are real windows
//   if (NativeUIAvailable() || dynamic_cast<TConsoleUIDriver*>(&NativeUIDriver()) == nullptr)
//     throw std::logic_error("not the console driver");
//
// A shown form gets a window with its title (the text a title provider of the form gives, see
// TControl::TitleText, else its caption), its client size, its border style and icons and its
// position (centred on the desktop for the centring positions), minimized when its state says so.
// Clicking a button posts the button's Click to the application's message queue; closing the
// window posts the form's Close. The window goes with the form. The keyboard works as in a
// dialog: when the window is shown or activated again (after a dialog or message box closed),
// the control that had the focus gets it back, at first the first tab stop (the buttons, in
// TabOrder); Tab and Shift+Tab move between tab stops; Enter and Space press the focused button.
// A panel's text is centred across and down. Sizes, positions and fonts follow the pixels per
// inch of the window's monitor (the design data's are meant for 96), also when the window moves
// to another monitor; the caption and taskbar show the program's icon (resource 1) when it has
// one. When no window can be made (no
// desktop, as under Wine without a display), the message loop has no user: it reports no more
// input, so the main form closes and the program ends by itself; message boxes that the system
// can't show answer with their first button.
//
// Linux: NativeUIAvailable() is false and NativeUIDriver() is the console driver.
// Single-threaded: the thread that runs the message loop.
#pragma once

#include "framework/forms/UIDriver.h"

namespace vlmx {

bool NativeUIAvailable();
TUIDriver& NativeUIDriver();

}  // namespace vlmx
