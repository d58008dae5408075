// TrsXMLData: the file-backed storage data that keeps a storage tree as an XML-like text document.
// Sections are nested elements, keys are elements or attributes carrying their value as text, and
// the whole tree sits inside one root element (RootName) framed by the Template text.
//
// Example:
//   TComponent owner(nullptr);
//   auto* storage = new TrsStorage(&owner);
//   TrsXMLData* data = new TrsXMLData(&owner);
//   data->SetFileName(u"settings.xml");
//   data->SetFileDir(fdCustom);  // the working directory (fdApplication: the program's folder)
//   data->SetOptions({});        // not the program's name in place of the file's
//   storage->SetStorageData(data);
//   storage->WriteInteger(u"\\General\\Count", 12);
//   storage->Save();  // template head, <DOCUMENT> ... </DOCUMENT>, tail
//   storage->Load();  // parses the file; the key types are inferred from text
//   if (storage->ReadInteger(u"\\General\\Count", 0) != 12) throw std::logic_error("not read back");
//
// Reading (LoadFromStream): a UTF-16LE or UTF-16BE byte-order mark selects UTF-16, anything else
// is 8-bit text in the system's code page. Elements before the root element are ignored; inside
// it, an element with exactly one attribute "value" written "<k value="..."/>", or an element
// without attributes followed directly by its own end tag ("<k>text</k>"), is a key; any other
// element is a section whose attributes are keys. Types come from the text (StoreKeyText).
// Duplicate sibling sections are renamed name_N (N the number of siblings so far, or the next
// free number when that name is taken) unless the storage is merging. The parser works
// on the whole document in memory with one forward cursor and never reads past its end.
//
// Writing (SaveToStream): the template up to "%BODY%", the root element with the tree, the rest
// of the template; in UTF-16LE with a byte-order mark when Unicode, otherwise in the system's
// 8-bit code page. Value texts are escaped as EncodeEntities says. Everything goes through the
// 4,096-byte output staging buffer. Binary values are
// written with the process-wide hex writer settings (rsHexStartColumn, rsHexLineBreak,
// rsHexCompact), which the writer sets for each element-form binary value and puts back as it
// found them when the save ends, also when it fails: two documents must not be written at the
// same time.
//
// Failures: a malformed document raises TrsException "TrsXMLData parser error: <detail>"
// (SrsXml... texts below); a character reference that is no number raises EConvertError. Every
// exception raised while a document is read carries the place where the parser found the fault
// (Exception::Line and Column: the line from 1, ended by LF, CR LF or a lone CR, and the column
// from 1 in characters, as a text editor counts them; an unexpected end is placed after the last
// character, a reference that doesn't decode at its "&"); the message itself never includes it.
// The sections and keys read before the error stay in the storage. Out of memory raises
// std::bad_alloc (or EStreamError "Out of memory while expanding memory stream" while the file is
// read into memory), without a place; what was read before stays likewise, the key being read
// then maybe without its value. With doGetTemplateOnLoad the Template changes only after a whole
// read. Writing raises nothing of its own; stream and file errors propagate. The stream given to
// LoadFromStream is never modified.
//
// Ownership: the component owns its template list. Single-threaded.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/components/StringList.h"
#include "storage/file/rsStreamData.h"

namespace vlmx {

class TrsStorage;
class TrsKeyWrapper;
struct TrsKeyItem;

enum TrsXMLDataOption {
  doKeyValueInAttribute,  // write key values in a "value" attribute
  doGetTemplateOnLoad,    // after reading, Template becomes the document's own frame
  doEncodeTab,            // TAB in values written as "&tab;"
  doEncodeCRLF,           // CR and LF in values written as "&cr;" and "&lf;"
  doPrefixInHexStr        // binary values carry the prefix "0x" (and only such texts read as binary)
};
VLMX_ENUM(TrsXMLDataOption, doKeyValueInAttribute, doGetTemplateOnLoad, doEncodeTab, doEncodeCRLF,
          doPrefixInHexStr)
using TrsXMLDataOptions = TSet<TrsXMLDataOption>;

enum TrsXMLCompactOption {
  coHexStr,  // binary values as bare digit pairs
  coIndent,  // no indentation
  coEOL      // no line breaks between lines
};
VLMX_ENUM(TrsXMLCompactOption, coHexStr, coIndent, coEOL)
using TrsXMLCompactOptions = TSet<TrsXMLCompactOption>;

// The parser's messages (after "TrsXMLData parser error: ").
inline constexpr char16_t SrsXmlMissingBeginTag[] = u"Missing begin tag mark.";
inline constexpr char16_t SrsXmlMissingEndTag[] = u"Missing end tag mark.";
inline constexpr char16_t SrsXmlMissingEquality[] = u"Missing equality sign.";
inline constexpr char16_t SrsXmlMissingQuotation[] = u"Missing quotation mark.";
inline constexpr char16_t SrsXmlUnexpectedEnd[] = u"Unexpected end of file.";
inline constexpr char16_t SrsXmlNoEntityEnd[] = u"No end mark in the entity.";
inline constexpr char16_t SrsXmlUnknownEntity[] = u"Unknown entity.";

// What the last load of a TrsXMLData read: no document (a missing or empty file), an 8-bit one or
// a UTF-16 one (a byte-order mark).
enum TrsXMLDocumentEncoding { deNone, deAnsi, deUnicode };

// The template written around the root element by default; "%BODY%" marks its place.
inline constexpr char16_t SrsXmlDefaultTemplate[] =
    u"<?xml version=\"1.0\" ?>\r\n<!-- Generated by Storage library -->\r\n%BODY%\r\n";

template <class Ch>
class TrsXMLParser;

class TrsXMLData : public TrsStreamData {
  VLMX_CLASS(TrsXMLData, TrsStreamData)

 public:
  // FileDir fdApplication, Options [doAutoName], extension ".xml", no XML or compact options, the
  // default template, RootName "DOCUMENT", Unicode off.
  explicit TrsXMLData(TComponent* owner);
  ~TrsXMLData() override;

  // Published: CompactOptions, Template (stored only when it differs from the default),
  // Unicode, XMLOptions, and those of TrsStreamData. RootName is public only.
  static void Publish(TPublished<TrsXMLData>& p);

  const WideString& RootName() const { return FRootName; }
  void SetRootName(const WideString& value) { FRootName = value; }
  // Assigning copies the lines of the given list (none empties the template).
  TStrings* Template() const { return FTemplate.get(); }
  void SetTemplate(TStrings* value);
  TrsXMLDataOptions XMLOptions() const { return FXMLDataOptions; }
  void SetXMLOptions(TrsXMLDataOptions value) { FXMLDataOptions = value; }
  TrsXMLCompactOptions CompactOptions() const { return FCompactOptions; }
  void SetCompactOptions(TrsXMLCompactOptions value) { FCompactOptions = value; }
  bool Unicode() const { return FUnicode; }
  void SetUnicode(bool value) { FUnicode = value; }

  // Parses the whole content of stream (from its start, whatever its position) into the current
  // storage's current section. Nothing without a current storage.
  void LoadFromStream(TStream& stream) override;
  // Writes the current storage's whole tree into stream at its position (the root element is
  // always written; without a current storage it is empty).
  void SaveToStream(TStream& stream) override;

  // After SaveToStream of an 8-bit document: whether a character the code page lacks was written
  // as its default character ('?'), and the first item that held one: the full name of the key
  // ("\a\k") whose name or value did, or the path of the section ("a\b\") whose name did;
  // empty when it was in the template or the root element's name. False and empty after a
  // UTF-16 document.
  bool CharactersReplaced() const { return FCharactersReplaced; }
  // The encoding of the document the last load read (deNone before any): a program that writes
  // the file back sets Unicode from it to keep the file's encoding.
  TrsXMLDocumentEncoding LoadedEncoding() const { return FLoadedEncoding; }
  const WideString& FirstReplacedItem() const { return FFirstReplacedItem; }

  // The value text as written: '"', '&', apostrophe, '<' and '>' as entities, TAB with
  // doEncodeTab, CR and LF with doEncodeCRLF, every other character below U+0020 as a decimal
  // character reference ("&#0;"), so every value reads back; all else unchanged.
  WideString EncodeEntities(WideStringView text) const;
  // Replaces each entity reference: "&#N;", "&#xH;", and (case ignored) amp, apos, gt, lt, quot,
  // cr, lf, tab. A number above U+FFFF becomes its surrogate pair. Raises "No end mark in the
  // entity." / "Unknown entity." (TrsException) and EConvertError "'N' is not a valid integer
  // value" ("'$H' ..." for hexadecimal) for a number that does not parse, is negative or lies
  // above U+10FFFF. A replaced character is never decoded again.
  static WideString DecodeEntities(WideStringView text);
  static void DecodeEntities(WideStringView text, WideString& out);  // into a reused buffer

 protected:
  // The stream data's load, LoadedEncoding set by what it reads.
  void DoLoad() override;
  // Creates or finds the key Name (a path when it holds a separator) in the current section, ORs
  // optionBit into its options and, for a non-empty text, stores the value in the type the text
  // reads as: integer (only when its decimal form is the text itself; a two-digit hex text such
  // as "07" is one byte), float, Int64, boolean ("True"/"False", case ignored), point "(x,y)",
  // binary (hex text; with doPrefixInHexStr only after "0x"), otherwise the text as a string.
  void StoreKeyText(WideStringView name, WideStringView text, uint16_t optionBit);

 private:
  template <class Ch>
  friend class TrsXMLParser;

  bool IsTemplateStored() const;
  // StoreKeyText on the key that key designates.
  void StoreKeyValue(TrsKeyWrapper& key, WideStringView text, uint16_t optionBit);
  static size_t DecodeReference(WideStringView ref, WideChar (&units)[2]);

  // Writer
  void WriteTree();
  bool WriteSectionStart(int& childBegin, int& childEnd);
  void WriteKeyElement(TrsKeyItem& key);
  void WriteKeyText(TrsKeyItem& key, bool encode);
  void NoteReplacedIn(TrsKeyItem& key, bool replacedBefore);
  void CountKey();
  uint8_t* Reserve(size_t bytes);
  void PutAscii(const char* text, size_t count);
  void PutAscii(std::string_view text) { PutAscii(text.data(), text.size()); }
  void PutWide(const WideChar* text, size_t count);
  void PutWide(WideStringView text) { PutWide(text.data(), text.size()); }
  void PutEncoded(WideStringView text);
  void PutHex(std::string_view bytes);
  void PutIndent();
  void PutEOL();

  std::unique_ptr<TStringList> FTemplate;
  WideString FRootName;
  TrsXMLDataOptions FXMLDataOptions;
  TrsXMLCompactOptions FCompactOptions;

  // Parse state (only while LoadFromStream runs): the root element's name as found, empty until
  // then.
  WideString FCurrentRootName;
  RawBytes FBytes;  // a binary value being read

  // Writer state (only while SaveToStream runs).
  int32_t FCurrentIndention = 0;
  WideString FCurrentSectionName;
  WideString FEOL;
  int32_t FIndentionDelta = 2;
  bool IsUnicode = false;
  int32_t CharSize = 1;
  bool FCharactersReplaced = false;  // by the last SaveToStream
  TrsXMLDocumentEncoding FLoadedEncoding = deNone;
  WideString FFirstReplacedItem;
};

}  // namespace vlmx
