// The settings catalogue's design data: the hidden inspector with its 58 items (three group
// headers), then the settings controls. Both programs' forms include this text (Catalogue.h).
#include "apps/catalogue/Catalogue.h"
#include "platform/base/Unicode.h"

namespace vlmx {

namespace {

// The inspector and its items, then the two combo box controls.
constexpr const char kInspectorAndComboBoxes[] = R"dfm(  object NextInspector1: TNextInspector
    Left = -1
    Top = -1
    Width = 1
    Height = 1
    object NxTextItem1: TNxTextItem
      Caption = 'Image Settings'
      ReadOnly = True
    end
    object tiffcompression: TNxComboBoxItem
      Caption = 'TIFF Compression'
      ParentItem = NxTextItem1
      DefaultValue = 'LZW'
      Lines.Strings = (
        'As Is'
        'None'
        'CCITT G1'
        'CCITT G3'
        'CCITT G4'
        'JPEG'
        'JPEG v6'
        'Packbits'
        'LZW'
        'Deflate'
        'ZIP'
        'Mixed Mode')
      ItemIndex = 0
      Value = 'As Is'
    end
    object tiffcolorspace: TNxComboBoxItem
      Caption = 'TIFF Colorspace'
      ParentItem = tiffcompression
      Lines.Strings = (
        'As Is'
        'CMYK'
        'YCbCr'
        'RGB'
        'RGB Palette'
        'CIELab')
      ItemIndex = 0
      Value = 'As Is'
    end
    object tiffjpegcolorspace: TNxComboBoxItem
      Caption = 'TIFF JPEG Colorspace'
      ParentItem = tiffcompression
      Lines.Strings = (
        'RGB'
        'CMYK'
        'YCbCr'
        'YCbCrK'
        'GrayLev')
      Value = 'YCbCr'
    end
    object tiffzip: TNxComboBoxItem
      Caption = 'TIFF ZIP Compression'
      ParentItem = tiffcompression
      Lines.Strings = (
        'Fastest'
        'Normal'
        'Maximum')
      ItemIndex = 1
      Value = 'Normal'
    end
    object tiffcompressioncolor: TNxComboBoxItem
      Caption = 'Mixed Mode Color Pages Compression'
      ParentItem = tiffcompression
      DefaultValue = 'LZW'
      Lines.Strings = (
        'As Is'
        'None'
        'CCITT G1'
        'CCITT G3'
        'CCITT G4'
        'JPEG'
        'JPEG v6'
        'Packbits'
        'LZW'
        'Deflate'
        'ZIP')
      ItemIndex = 0
      Value = 'As Is'
    end
    object tiffcolorcolordepth: TNxComboBoxItem
      Caption = 'Color Depth'
      ParentItem = tiffcompressioncolor
      Lines.Strings = (
        'As Is'
        '1 Bit'
        '2 Bits'
        '4 Bits'
        '8 Bits'
        '24 Bits')
      ItemIndex = 0
      Value = 'As Is'
    end
    object tiffcompressionbw: TNxComboBoxItem
      Caption = 'Mixed Mode Grayscale Pages Compression'
      ParentItem = tiffcompression
      DefaultValue = 'CCITT G4'
      Lines.Strings = (
        'As Is'
        'None'
        'CCITT G1'
        'CCITT G3'
        'CCITT G4'
        'JPEG'
        'JPEG v6'
        'Packbits'
        'LZW'
        'Deflate'
        'ZIP')
      ItemIndex = 0
      Value = 'As Is'
    end
    object tiffbwcolordepth: TNxComboBoxItem
      Caption = 'Color Depth'
      ParentItem = tiffcompressionbw
      Lines.Strings = (
        'As Is'
        '1 Bit'
        '2 Bits'
        '4 Bits'
        '8 Bits'
        '24 Bits')
      ItemIndex = 0
      Value = 'As Is'
    end
    object PDFCompression: TNxComboBoxItem
      Caption = 'PDF Compression'
      ParentItem = NxTextItem1
      Lines.Strings = (
        'Fastest'
        'Normal'
        'Maximum')
      Value = 'Normal'
    end
    object pdfencryptionlevel: TNxComboBoxItem
      Caption = 'PDF Encryption Level'
      ParentItem = PDFCompression
      Lines.Strings = (
        '40 Bit'
        '128 Bit RC4'
        '128 Bit AES'
        '256 Bit AES')
      Value = '40 Bit'
    end
    object pdfuserpassword: TNxTextItem
      Caption = 'PDF User Password'
      ParentItem = PDFCompression
      PasswordChar = '*'
    end
    object pdfownerpassword: TNxTextItem
      Caption = 'PDF Owner Password'
      ParentItem = PDFCompression
      PasswordChar = '*'
    end
    object pdfauthorname: TNxTextItem
      Caption = 'PDF Author Name'
      ParentItem = PDFCompression
    end
    object pdfimageformat: TNxComboBoxItem
      Caption = 'PDF Image Format'
      ParentItem = PDFCompression
      Lines.Strings = (
        'JPEG'
        'PNG'
        'BMP'
        'TIFF G4'
        'TIFF G3'
        'TIFF G1')
    end
    object pdfjpegquality: TNxTrackBarItem
      Caption = 'PDF JPEG Quality'
      ParentItem = pdfimageformat
      Min = 10
      Max = 100
      Position = 80
    end
    object pdfallowcopy: TNxCheckBoxItem
      Caption = 'PDF Allow Copying'
      ParentItem = PDFCompression
    end
    object pdfallowprinting: TNxCheckBoxItem
      Caption = 'PDF Allow Printing'
      ParentItem = PDFCompression
    end
    object pdfallowediting: TNxCheckBoxItem
      Caption = 'PDF Allow Editing'
      ParentItem = PDFCompression
    end
    object pdfflattenform: TNxCheckBoxItem
      Caption = 'PDF Flatten Form Fields'
      ParentItem = PDFCompression
    end
    object resizingmethod: TNxComboBoxItem
      Caption = 'Resizing Method'
      ParentItem = NxTextItem1
      Lines.Strings = (
        'As Is'
        'Downsize by Pixels'
        'Downsize by Percentage'
        'By Paper Size'
        '3/4x'
        '1/2x'
        '1/3x'
        '1/4x')
      ItemIndex = 0
      Value = 'As Is'
    end
    object samplingmethod: TNxComboBoxItem
      Caption = 'Resampling Method'
      ParentItem = resizingmethod
      Lines.Strings = (
        'None'
        'Lanczos3'
        'Bell'
        'Triangle'
        'Hermite'
        'BSpline'
        'Mitchell'
        'Nearest'
        'Bilinear'
        'Bicubic'
        'Linear'
        'FastLinear'
        'ProjectWB'
        'ProjectBW'
        'WIC Nearest Neighbor'
        'WIC Linear'
        'WIC Cubic'
        'WIC Fant')
      ItemIndex = 0
      Value = 'None'
    end
    object papersize: TNxComboBoxItem
      Caption = 'Paper Size'
      ParentItem = resizingmethod
      Lines.Strings = (
        'As Is'
        'B5'
        'B4'
        'A5'
        'A4'
        'A3'
        'A2'
        'A1'
        'A0'
        'Letter'
        'Legal'
        'Tabloid'
        'C Sheet'
        'D Sheet'
        'E Sheet')
      Value = 'Letter'
    end
    object pdforientation: TNxComboBoxItem
      Caption = 'PDF Page Orientation'
      ParentItem = papersize
      Lines.Strings = (
        'Portrait'
        'Landscape')
      Value = 'Portrait'
    end
    object maxwidth: TNxTextItem
      Caption = 'Width'
      ParentItem = resizingmethod
      Value = '0'
      EmptyValue = '0'
    end
    object maxheight: TNxTextItem
      Caption = 'Height'
      ParentItem = resizingmethod
      Value = '0'
      EmptyValue = '0'
    end
    object keepratioaspect: TNxCheckBoxItem
      Caption = 'Keep Ratio Aspect'
      ParentItem = resizingmethod
    end
    object percentage: TNxTrackBarItem
      Caption = 'Percentage (%)'
      ParentItem = resizingmethod
      DefaultValue = '100'
      Min = 5
      Max = 300
      Position = 300
    end
    object jpegquality: TNxTrackBarItem
      Caption = 'JPEG / PNG Quality (%)'
      ParentItem = NxTextItem1
      DefaultValue = '75'
      Min = 10
      Max = 100
      Position = 75
    end
    object progressivejpeg: TNxCheckBoxItem
      Caption = 'Progressive JPEG'
      ParentItem = NxTextItem1
    end
    object keepiptcheader: TNxCheckBoxItem
      Caption = 'Keep IPTC Header'
      ParentItem = NxTextItem1
    end
    object dotsperinch: TNxComboBoxItem
      Caption = 'Dots Per Inch'
      ParentItem = NxTextItem1
      Lines.Strings = (
        '72'
        '96'
        '100'
        '150'
        '200'
        '300'
        '400'
        '800'
        '1200')
      ItemIndex = 0
      Value = '72'
    end
    object ImageOrientation: TNxComboBoxItem
      Caption = 'Image Orientation'
      ParentItem = NxTextItem1
      Lines.Strings = (
        'As Is'
        'Rotate Clockwise 90'#176
        'Rotate CounterClockwise 90'#176
        'Rotate 180'#176
        'Flip Left'
        'Flip Down')
      ItemIndex = 0
      Value = 'As Is'
    end
    object sharpen: TNxComboBoxItem
      Caption = 'Sharpen'
      ParentItem = NxTextItem1
      Lines.Strings = (
        'As Is'
        'Sharpen'
        'Sharpen More')
      ItemIndex = 0
      Value = 'As Is'
    end
    object colordepth: TNxComboBoxItem
      Caption = 'Color Depth'
      ParentItem = NxTextItem1
      Lines.Strings = (
        'As Is'
        '1 Bit'
        '2 Bits'
        '4 Bits'
        '8 Bits'
        '24 Bits')
      ItemIndex = 0
      Value = '1 Bit'
    end
    object grayscale: TNxCheckBoxItem
      Caption = 'Gray Scale'
      ParentItem = NxTextItem1
    end
    object NxTextItem2: TNxTextItem
      Caption = 'Text Captioning'
      ReadOnly = True
    end
    object textcaption: TNxComboBoxItem
      Caption = 'Text Caption'
      ParentItem = NxTextItem2
      Lines.Strings = (
        ''
        '{TotalPages}'
        '{PageNo}'
        '{OrgTotalPages}'
        '{OrgPageNo}'
        '{Filename}'
        '{FilenameNoExt}'
        '{OrgFilename}'
        '{OrgFilenameNoExt}'
        '{Date}'
        '{DateTime}'
        '{MM}-{DD}-{YYYY}'
        '{YYYY}'
        '{YY}'
        '{MMMM}'
        '{MM}'
        '{DDDD}'
        '{DDD}'
        '{DD}'
        '{HH}:{NN}:{SS}'
        '{HH}'
        '{NN}'
        '{SS}')
    end
    object textfont: TNxFontNameItem
      Caption = 'Font Type'
      ParentItem = NxTextItem2
      DefaultValue = 'New Times Roman'
      ItemIndex = 0
      Value = 'New Times Roman'
    end
    object textbold: TNxCheckBoxItem
      Caption = 'Bold'
      ParentItem = textfont
    end
    object textitalic: TNxCheckBoxItem
      Caption = 'Italic'
      ParentItem = textfont
    end
    object textcolor: TNxColorItem
      Caption = 'Font Color'
      ParentItem = NxTextItem2
      Value = '#000000'
      WebColorFormat = True
    end
    object textsize: TNxComboBoxItem
      Caption = 'Font Size'
      ParentItem = NxTextItem2
      Lines.Strings = (
        '6'
        '8'
        '9'
        '10'
        '11'
        '12'
        '14'
        '16'
        '18'
        '20'
        '22'
        '24'
        '26'
        '28'
        '30'
        '36'
        '48'
        '60'
        '72'
        '80'
        '90'
        '100'
        '128'
        '150'
        '280'
        '300'
        '350')
      ItemIndex = 7
      Value = '16'
    end
    object texttrimspacing: TNxCheckBoxItem
      Caption = 'Trim Spacing from Text'
      ParentItem = NxTextItem2
    end
    object textalignment: TNxComboBoxItem
      Caption = 'Text Alignment'
      ParentItem = NxTextItem2
      Lines.Strings = (
        'None'
        'Top Left'
        'Top Middle'
        'Top Right'
        'Center Left'
        'Center Middle'
        'Center Right'
        'Bottom Left'
        'Bottom Middle'
        'Bottom Right'
        'Vertical Left BottomUp'
        'Vertical Left TopDown'
        'Vertical Right BottomUp'
        'Vertical Right TopDown'
        'Random'
        'Random Corners')
      ItemIndex = 0
      Value = 'None'
    end
    object textat: TNxComboBoxItem
      Caption = 'Caption At'
      ParentItem = textalignment
      Lines.Strings = (
        'First Page'
        'Last Page'
        'Even Pages'
        'Odd Pages'
        'Odd Pages Except First Page'
        'All Pages')
      ItemIndex = 0
      Value = 'None'
    end
    object textxpad: TNxTextItem
      Caption = 'Alignment X Padding'
      ParentItem = textalignment
      Value = '0'
    end
    object textypad: TNxTextItem
      Caption = 'Alignment Y Padding'
      ParentItem = textalignment
      Value = '0'
    end
    object textdropshadow: TNxCheckBoxItem
      Caption = 'Drop Shadow'
      ParentItem = NxTextItem2
    end
    object NxTextItem3: TNxTextItem
      Caption = 'Files Properties'
      ReadOnly = True
    end
    object singlepagetiffnameformat: TNxTextItem
      Caption = 'Single Page File Name Format'
      ParentItem = NxTextItem3
      Value = '{Filename} Page {PageNo}'
    end
    object zeropadding: TNxComboBoxItem
      Caption = 'Zero Padding'
      ParentItem = singlepagetiffnameformat
      Lines.Strings = (
        '1'
        '2'
        '3'
        '4'
        '5'
        '6'
        '7'
        '8'
        '9'
        '10')
      ItemIndex = 3
      Value = '4'
      EmptyValue = '4'
    end
    object copyrighttag: TNxTextItem
      Caption = 'Copyright Tag'
      ParentItem = NxTextItem3
    end
    object Pagetextname: TNxTextItem
      Caption = 'Text "Page"'
      ParentItem = NxTextItem3
      Value = 'Page'
    end
    object Pagestextname: TNxTextItem
      Caption = 'Text "Pages"'
      ParentItem = NxTextItem3
      Value = 'Pages'
    end
    object tiffext: TNxComboBoxItem
      Caption = 'TIFF File Extension'
      ParentItem = NxTextItem3
      Lines.Strings = (
        '.tif'
        '.TIF'
        '.tiff'
        '.TIFF')
      Value = '.tif'
    end
    object jpgext: TNxComboBoxItem
      Caption = 'JPEG File Extension'
      ParentItem = NxTextItem3
      Lines.Strings = (
        '.jpg'
        '.JPG'
        '.jpeg'
        '.JPEG'
        '.jpe'
        '.JPE')
      Value = '.jpg'
    end
    object useorgfileext: TNxCheckBoxItem
      Caption = 'Use Original Extension if same format'
      ParentItem = NxTextItem3
      State = cbChecked
    end
  end
  object imageformat: TNxComboBox
    Width = 409
    Height = 23
    Visible = False
    Hint = 'Use the "Extract .. " method to get One Row to One File'
    ShowHint = True
    Items.Strings = (
      'Merge All Documents to a Single Multipages TIFF'
      'Extract One File to One Multipages TIFF (Each Row to It''s Own File)'
      'Extract to Multiple Single Page TIFF'
      'Merge All Documents to a Single PDF File'
      'Extract One File to One PDF File (Each Row to It''s Own File)'
      'Extract to Multiple Single Page PDF Files'
      'Extract to Multiple Single Page JPEG'
      'Extract to Multiple Single Page PNG'
      'Extract to Multiple Single Page BMP'
      'Extract to Multiple Single Page JPEG 2000')
    ItemIndex = 0
    Text = 'Merge All Documents to a Single Multipages TIFF'
    ReadOnly = True
    DropDownCount = 10
  end
  object multitifffilename: TNxComboBox
    Width = 209
    Height = 23
    Visible = False
    Items.Strings = (
      'merged.tif'
      '{OrgFirstFilename}'
      '{OrgLastFilename}')
    Text = 'merged.tif'
  end
)dfm";

// The controls after the combo boxes.
constexpr const char kRemainingControls[] = R"dfm(  object savein: TNxButtonEdit
    Width = 409
    Height = 23
    Visible = False
    ButtonCaption = '...'
  end
  object keep_structure: TsCheckBox
    Width = 177
    Height = 20
    Visible = False
    Caption = 'Keep Sub-Folder Structure'
  end
  object savetoorginalfolder: TsCheckBox
    Width = 177
    Height = 20
    Visible = False
    Caption = 'Save to Original Folder'
  end
)dfm";

}  // namespace

// The pieces are joined as plain text, so each one has to begin with its own indentation and end
// with LF. The object names in them are tied to the path list in CataloguePaths.cpp: the path
// "jpegquality.Value" gets its value by looking up a component called jpegquality. If an object is
// renamed here and its path is not, the lookup gives null and NewTemplateValueText returns an
// empty text, so the setting is saved empty with no error.
WideString CatalogueDesignText(WideStringView insertAfterComboBoxes) {
  // Done before the text is handed out, because the reader can create objects such as
  // TNxTrackBarItem or TsCheckBox only from classes it knows by name. In TCatalogueForm's
  // constructor the argument DesignText() is evaluated before InitializeForm starts, so this one
  // call is early enough. It runs at every call, which is harmless since a repeated registration
  // adds nothing.
  RegisterCatalogueClasses();
  // The literal has to stay pure ASCII for this conversion. The degree sign in the
  // ImageOrientation choices is therefore written as the character code #176 outside the quotes,
  // and an apostrophe inside a text is doubled, as in 'It''s'. The inspector's items all lie
  // directly inside NextInspector1; their tree comes from ParentItem alone. Each ParentItem names
  // an item that stands earlier in the text, for example pdfjpegquality under pdfimageformat under
  // PDFCompression, so keep a parent above its children when moving items.
  WideString text = AsciiToWide(kInspectorAndComboBoxes);
  // The inserted text is not parsed or checked here. It has to consist of whole object blocks,
  // each with its own "end", because a block left open would take in savein and the controls after
  // it as its children. With the default argument the view is empty and nothing is added, which is
  // how TCatalogueForm uses it.
  text += insertAfterComboBoxes;
  // The next piece starts with "  object savein" and has no line break of its own, so a block that
  // stops at "  end" would otherwise run into it as "  end  object savein". A block from
  // ImageFormatComboBoxText already ends with LF and gets no second one. The test for empty has to
  // come first: back() on an empty view is undefined, and an empty insertion must not leave a
  // blank line.
  if (!insertAfterComboBoxes.empty() && insertAfterComboBoxes.back() != u'\n') text += u'\n';
  // This piece ends with the LF after its last "  end", so a caller can go on directly with
  // another object at the same indentation, as TCatalogueForm::DesignText does with setlist. The
  // form's own closing "end" is left to the caller.
  text += AsciiToWide(kRemainingControls);
  // The choice lists in this text also fix what is persisted. Most combo box items are saved by
  // Value, so rewording a choice changes the saved text. The paths textsize.ItemIndex and
  // textat.ItemIndex save a position counted from 0 instead: '16' is the eighth font size and is
  // saved as 7. Adding a '7' between '6' and '8' would move '16' to index 8, and an index of 7
  // saved earlier would then mean '14'.
  return text;
}

// The block is cut out of the fragment's own text instead of being kept as a second copy, so a
// choice added to imageformat appears in the other combo box too. Every property comes along,
// including Visible = False, the hint and ItemIndex = 0. For "NxComboBox2" the result starts with
// "  object NxComboBox2: TNxComboBox" and ends with "  end" and LF. The name is inserted as given,
// so it has to be a valid component name that the form does not use yet. No classes are registered
// here; CatalogueDesignText does that.
WideString ImageFormatComboBoxText(WideStringView name) {
  // The whole literal is converted at each call, and the offsets below count characters of this
  // wide copy. The copy has to outlive the substr at the end, which takes the block from it.
  const WideString all = AsciiToWide(kInspectorAndComboBoxes);
  // This has to match the literal character for character: two spaces, the name, the class and the
  // LF. If the control is renamed, indented differently or given another class in the literal,
  // change this line with it, since the search below depends on finding it.
  const WideString head = u"  object imageformat: TNxComboBox\n";
  // Only the control itself matches. The inspector item pdfimageformat contains "imageformat:
  // TNxComboBox" as well, but there "pdf" stands before the name and "Item" follows the class, so
  // neither the leading "  object " nor the closing LF fits.
  const size_t start = all.find(head);
  // Exactly two spaces before "end" mark the close of a top-level object; the inspector's items
  // close with four and do not match. Starting at `start` matters, because NextInspector1 closes
  // with the same line earlier in the text, and a search from the beginning would stop there,
  // ahead of the block. The value is the offset of the LF before "  end", not of the block's last
  // character.
  const size_t end = all.find(u"\n  end\n", start);
  // The old head line is left out and a new one with the given name takes its place; the rest is
  // copied unchanged. The 7 is the length of the end marker (LF, two spaces, "end", LF), added so
  // that the closing line is part of the copy. With start = 100, a head of 34 characters and end =
  // 500, the copy begins at 134 and is 500 + 7 - 100 - 34 = 373 characters long, so its last
  // character is the LF at 506.
  return u"  object " + WideString(name) + u": TNxComboBox\n" +
         all.substr(start + head.size(), end + 7 - start - head.size());
}

}  // namespace vlmx
