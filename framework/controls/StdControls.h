// Standard controls the forms' design data use: the three-state check box state and the memo.
//
//   memo->Lines()->Text()      every line followed by CR LF
//
// Single-threaded.
#pragma once

#include <memory>

#include "framework/components/StringList.h"
#include "framework/forms/Controls.h"

namespace vlmx {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
VLMX_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)

// A multi-line edit; its lines are the published string list Lines (design data:
// Lines.Strings = ( ... )). The memo owns its list; SetLines copies the lines given.
class TMemo : public TWinControl {
  VLMX_CLASS(TMemo, TWinControl)

 public:
  explicit TMemo(TComponent* owner);
  static void Publish(TPublished<TMemo>& p);

  TStrings* Lines() const { return FLines.get(); }
  void SetLines(TStrings* v);  // nil empties the list
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v) { FWordWrap = v; }

 private:
  std::unique_ptr<TStringList> FLines;
  bool FReadOnly = false;
  bool FWordWrap = true;
};

}  // namespace vlmx
