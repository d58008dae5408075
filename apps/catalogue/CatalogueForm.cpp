/*
 * Builds a form from design text alone: the constructor passes the catalogue fragment, wrapped in
 * a form object with a path memo, to InitializeForm.
 */
#include "apps/catalogue/CatalogueForm.h"

#include "apps/catalogue/Catalogue.h"

namespace vlmx {

TCatalogueForm::TCatalogueForm(TComponent* owner) : TForm(owner) { InitializeForm(DesignText()); }

WideString TCatalogueForm::DesignText() {
  return u"object CatalogueForm: TCatalogueForm\n"
         u"  Caption = 'Settings catalogue'\n"
         u"  ClientWidth = 582\n"
         u"  ClientHeight = 176\n" +
         CatalogueDesignText() +
         u"  object setlist: TMemo\n"
         u"    Width = 185\n"
         u"    Height = 89\n"
         u"    Visible = False\n"
         u"    Lines.Strings = " +
         CataloguePathListText() +
         u"\n"
         u"  end\n"
         u"end\n";
}

// The name has to match the memo object in DesignText; setlist() returns what is found here.
void TCatalogueForm::DesignDataRead() { FSetList = Find<TMemo>(u"setlist"); }

}  // namespace vlmx
