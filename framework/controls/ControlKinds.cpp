/*
 * Answers what kind of control an object is from its run-time type, and enters the control classes
 * in the class registry. The tests all go through one template, so an object passes the test of
 * its own class and those of its bases: a TNxFontNameItem satisfies IsFontNameItem, IsComboBoxItem
 * and IsTextItem. Code that treats these kinds differently must therefore test the most derived
 * one first.
 */
#include "framework/controls/ControlKinds.h"

#include "framework/controls/Inspector.h"
#include "framework/controls/NxEdits.h"
#include "framework/controls/SkinControls.h"
#include "framework/controls/StdControls.h"

namespace vlmx {

namespace {

template <class T>
bool Is(const TObject* c) {
  // A null pointer gives false, because dynamic_cast of null yields null.
  return dynamic_cast<const T*>(c) != nullptr;
}

}  // namespace

bool IsTextItem(const TObject* c) { return Is<TNxTextItem>(c); }
bool IsComboBoxItem(const TObject* c) { return Is<TNxComboBoxItem>(c); }
bool IsFontNameItem(const TObject* c) { return Is<TNxFontNameItem>(c); }
bool IsColorItem(const TObject* c) { return Is<TNxColorItem>(c); }
bool IsTrackBarItem(const TObject* c) { return Is<TNxTrackBarItem>(c); }
bool IsCheckBoxItem(const TObject* c) { return Is<TNxCheckBoxItem>(c); }
bool IsNxCheckBox(const TObject* c) { return Is<TNxCheckBox>(c); }
bool IsComboBoxControl(const TObject* c) { return Is<TNxComboBox>(c); }
bool IsButtonEdit(const TObject* c) { return Is<TNxButtonEdit>(c); }
bool IsSkinnedCheckBox(const TObject* c) { return Is<TsCheckBox>(c); }

void RegisterControlClasses() {
  RegisterClasses<TNextInspector, TNxTextItem, TNxComboBoxItem, TNxFontNameItem, TNxColorItem,
                  TNxTrackBarItem, TNxCheckBoxItem, TNxComboBox, TNxButtonEdit, TNxCheckBox, TsCheckBox,
                  TsPanel, TsBitBtn, TsSkinManager, TsSkinProvider, TMemo>();
}

}  // namespace vlmx
