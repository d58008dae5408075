// TrsPropSaver::FormPlacement: the owner form's window placement as the ten numbers of the
// placement record after its length field, "flags,showCmd,minX,minY,maxX,maxY,left,top,right,bottom".
#include <array>

#include "framework/forms/Application.h"
#include "framework/forms/Form.h"
#include "platform/locale/Format.h"
#include "propsaver/rsPropSaver.h"

namespace vlmx {

namespace {

constexpr size_t kFieldCount = 10;

// Null for a missing owner as well as for one that is no form; both callers then do nothing.
TCustomForm* FormOf(TComponent* owner) { return dynamic_cast<TCustomForm*>(owner); }

}  // namespace

WideString TrsPropSaver::FormPlacement() {
  TCustomForm* form = FormOf(Owner());
  if (form == nullptr) return {};
  TWindowPlacement placement;
  form->GetWindowPlacement(placement);
  // While the application is iconic its main form is recorded as minimized, whatever the form's
  // own placement says.
  if (Application != nullptr && Application->MainForm() == form && Application->IsIconic())
    placement.ShowCmd = swShowMinimized;
  if (form->FormStyle() == fsMDIChild && form->WindowState() == wsMinimized) placement.Flags |= 1;
  const std::array<int32_t, kFieldCount> fields = {static_cast<int32_t>(placement.Flags),
                                                   static_cast<int32_t>(placement.ShowCmd),
                                                   placement.MinPosition.X,
                                                   placement.MinPosition.Y,
                                                   placement.MaxPosition.X,
                                                   placement.MaxPosition.Y,
                                                   placement.NormalPosition.Left,
                                                   placement.NormalPosition.Top,
                                                   placement.NormalPosition.Right,
                                                   placement.NormalPosition.Bottom};
  WideString text;
  for (size_t i = 0; i < kFieldCount; ++i) {
    // Commas stand between fields only; a trailing one would read back as an eleventh field and
    // void the whole text.
    if (i > 0) text += u',';
    text += IntToStr(fields[i]);
  }
  return text;
}

void TrsPropSaver::SetFormPlacement(const WideString& value) {
  TCustomForm* form = FormOf(Owner());
  if (form == nullptr) return;
  // The views point into value, which outlives them, so splitting copies no text.
  std::array<WideStringView, kFieldCount> texts;
  size_t count = 0, start = 0;
  for (;;) {
    const size_t comma = value.find(u',', start);
    const size_t end = comma == WideString::npos ? value.size() : comma;
    // Checked before the store, so an eleventh field can't be written past the array. An empty
    // text counts as one empty field and is refused after the loop.
    if (count == kFieldCount) return;  // more than ten fields
    texts[count++] = WideStringView(value).substr(start, end - start);
    if (comma == WideString::npos) break;
    start = comma + 1;
  }
  if (count != kFieldCount) return;
  // Every field is converted before the form is touched.
  std::array<int32_t, kFieldCount> f{};
  // A field that is no number raises here, with the form still as it was.
  for (size_t i = 0; i < kFieldCount; ++i) f[i] = StrToInt(texts[i]);

  TWindowPlacement placement;
  form->GetWindowPlacement(placement);
  // The show command stays the form's present one, or hidden for an invisible form, so applying
  // the rectangle doesn't show it. The stored command is used only for the window state further
  // down.
  if (!form->Visible()) placement.ShowCmd = swHide;
  // Flags and the minimized and maximized positions are applied whatever the placement options
  // say; the options govern only position, size and state.
  placement.Flags = static_cast<uint32_t>(f[0]);
  placement.MinPosition = TPoint{f[2], f[3]};
  placement.MaxPosition = TPoint{f[4], f[5]};
  TRect& r = placement.NormalPosition;
  if (FFormPlacementOptions.Contains(pfpPlacement)) {
    r.Left = f[6];
    r.Top = f[7];
  } else {
    r.Left = form->Left();
    r.Top = form->Top();
  }
  // Stored left 100 and right 500 with the form kept at left 250 give right 500 - 100 + 250 = 650.
  // Unsigned arithmetic is used because signed overflow is undefined.
  if (FFormPlacementOptions.Contains(pfpSize)) {
    // The stored width and height at the new position; the arithmetic wraps like the record's.
    r.Right = static_cast<int32_t>(static_cast<uint32_t>(f[8]) - static_cast<uint32_t>(f[6]) +
                                   static_cast<uint32_t>(r.Left));
    r.Bottom = static_cast<int32_t>(static_cast<uint32_t>(f[9]) - static_cast<uint32_t>(f[7]) +
                                    static_cast<uint32_t>(r.Top));
  } else {
    // Without pfpSize the form keeps its present width and height, measured from the left and top
    // chosen above.
    r.Right = static_cast<int32_t>(static_cast<uint32_t>(r.Left) + static_cast<uint32_t>(form->Width()));
    r.Bottom = static_cast<int32_t>(static_cast<uint32_t>(r.Top) + static_cast<uint32_t>(form->Height()));
  }
  // A form that centres itself would move away from the applied placement.
  if (r.Right > r.Left && (form->Position() == poScreenCenter || form->Position() == poDesktopCenter))
    form->SetPosition(poDesigned);
  form->SetWindowPlacement(placement);
  // The state comes after the placement, so the normal rectangle is already set when the form is
  // minimized or maximized.
  if (FFormPlacementOptions.Contains(pfpState)) {
    switch (f[1]) {
      case swShowMinimized:
      case swMinimize:
      case swShowMinNoActive:
        // With this option a form saved minimized comes back in its normal state.
        form->SetWindowState(FOptions.Contains(poNotRestoreMinimizedFormPlacement) ? wsNormal : wsMinimized);
        break;
      case swShowMaximized:
        form->SetWindowState(wsMaximized);
        break;
      // Every other command, hidden included, ends as a normal window.
      default:
        form->SetWindowState(wsNormal);
        break;
    }
  }
}

}  // namespace vlmx
