/*
 * Publishes the memo's lines and flags; SetLines fills the list made in the constructor and never
 * replaces it, so a pointer from Lines() lasts as long as the memo.
 */
#include "framework/controls/StdControls.h"

namespace vlmx {

TMemo::TMemo(TComponent* owner) : TWinControl(owner), FLines(std::make_unique<TStringList>()) {}

void TMemo::Publish(TPublished<TMemo>& p) {
  p.Property(u"Lines", &TMemo::Lines, &TMemo::SetLines);
  p.Property(u"ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly).Default(false);
  p.Property(u"WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap).Default(true);
}

void TMemo::SetLines(TStrings* v) {
  if (v == nullptr)
    FLines->Clear();
  else
    FLines->Assign(*v);
}

}  // namespace vlmx
