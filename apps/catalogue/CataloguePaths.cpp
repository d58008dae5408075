/*
 * Holds the fixed list of persisted property paths and gives it out in two shapes, as a vector for
 * code and as a quoted list for design data, both made from one array. It also does the class
 * registration that reading the catalogue's design data depends on.
 */
#include "apps/catalogue/Catalogue.h"
#include "framework/controls/ControlKinds.h"
#include "framework/forms/Dialogs.h"
#include "framework/forms/Screen.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

namespace {

// The array size comes from the header, so an extra entry does not compile, while a missing one
// leaves a null pointer that the string conversions below cannot take. Change the count together
// with the list.
constexpr const char16_t* kPaths[kCataloguePathCount] = {
    u"copyrighttag.Value",
    u"jpegquality.Value",
    u"keepratioaspect.State",
    u"maxheight.Value",
    u"maxwidth.Value",
    u"percentage.Value",
    u"progressivejpeg.State",
    u"savein.Text",
    u"singlepagetiffnameformat.Value",
    u"zeropadding.Value",
    u"textcaption.Value",
    u"textcolor.Value",
    u"textfont.Value",
    u"textsize.ItemIndex",
    u"textxpad.Value",
    u"textypad.Value",
    u"textat.ItemIndex",
    u"multitifffilename.Text",
    u"colordepth.Value",
    u"imageformat.Text",
    u"ImageOrientation.Value",
    u"resizingmethod.Value",
    u"samplingmethod.Value",
    u"textalignment.Value",
    u"tiffcompression.Value",
    u"tiffcolorspace.Value",
    u"papersize.Value",
    u"pdfauthorname.Value",
    u"PDFCompression.Value",
    u"pdfencryptionlevel.Value",
    u"pdfimageformat.Value",
    u"pdfjpegquality.Value",
    u"pdforientation.Value",
    u"pdfownerpassword.Value",
    u"pdfuserpassword.Value",
    u"keep_structure.Checked",
    u"keepiptcheader.State",
    u"pdfallowcopy.State",
    u"pdfallowediting.State",
    u"pdfallowprinting.State",
    u"textbold.State",
    u"textdropshadow.State",
    u"textitalic.State",
    u"texttrimspacing.State",
    u"Pagestextname.Value",
    u"Pagetextname.Value",
    u"jpgext.Value",
    u"tiffext.Value",
    u"useorgfileext.State",
    u"grayscale.State",
    u"dotsperinch.Value",
    u"sharpen.Value",
    u"pdfflattenform.State",
    u"savetoorginalfolder.State",
    u"saveinfolder.Text",
    u"tiffjpegcolorspace.Value",
    u"tiffcompressionbw.Value",
    u"tiffcompressioncolor.Value",
    u"tiffzip.Value",
    u"tiffbwcolordepth.Value",
    u"tiffcolorcolordepth.Value",
};

// Asks Screen at the time of the call, so forms opened after the registration are included.
std::vector<TComponent*> ScreenContainers() { return Screen->Containers(); }

}  // namespace

const std::vector<WideString>& CataloguePropertyPaths() {
  // Built once, at the first call; the returned reference stays valid for later callers.
  static const std::vector<WideString> paths(std::begin(kPaths), std::end(kPaths));
  return paths;
}

WideString CataloguePathListText() {
  WideString text = u"(";
  // No path contains an apostrophe, so none needs doubling inside the quotes.
  for (const char16_t* path : kPaths) text += u"\n    '" + WideString(path) + u"'";
  text += u")";
  return text;
}

void RegisterCatalogueClasses() {
  RegisterFormClasses();
  RegisterControlClasses();
  rsSetContainerProvider(&ScreenContainers);
}

}  // namespace vlmx
