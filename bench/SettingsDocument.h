// The generated settings document of the benchmarks: sections of 100 keys mixing integers,
// floats, strings with entities, hex blobs and booleans, written by our own XML writer in its
// default form (CR LF line breaks, two-space indentation). 100 sections make about 1 MB, 1,000
// sections about 10 MB. Its values repeat (one string in every string key, blobs that count up),
// which suits the XML benchmarks; VariedDocumentFor below writes values as varied as real
// settings, for what depends on the content (compression).
//
//   const std::string& doc = DocumentFor(1000);
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

inline WideString Number(int n, int digits) {
  WideString s(static_cast<size_t>(digits), u'0');
  for (int i = digits - 1; i >= 0; --i, n /= 10)
    s[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + n % 10);
  return s;
}

// A storage bound to XML data that reads from and writes to memory streams.
struct Bench {
  TrsXMLData Data{nullptr};
  TrsStorage Storage{nullptr};
  Bench() {
    Storage.SetOptions({});
    Data.SetCurrentStorage(&Storage);
  }
  ~Bench() { Data.SetCurrentStorage(nullptr); }
};

// The document for a number of sections of keys keys each (100: about 8.7 KB a section),
// written by our own writer from a generated tree.
inline const std::string& DocumentFor(int sections, int keys = 100) {
  static std::map<std::pair<int, int>, std::string> cache;
  auto [it, fresh] = cache.try_emplace({sections, keys});
  if (!fresh) return it->second;
  Bench b;
  const WideString text =
      u"Tom & Jerry <in> \"quotes\" and 'apostrophes', a string long enough to matter in a settings "
      u"file & a bit more";
  std::string blob(50, '\0');
  for (int s = 0; s < sections; ++s) {
    const WideString section = u"\\section" + Number(s, 4) + u"\\";
    for (int k = 0; k < keys; ++k) {
      const WideString key = section + u"key" + Number(k, 3);
      switch (k % 5) {
        case 0:
          b.Storage.WriteInteger(key, s * 100000 + k * 37 - 5000);
          break;
        case 1:
          b.Storage.WriteFloat(key, s + k / 64.0 + 0.5);
          break;
        case 2:
          b.Storage.WriteString(key, text + Number(k, 3));
          break;
        case 3:
          for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(s * 31 + k * 7 + i);
          b.Storage.WriteBuffer(key, blob.data(), static_cast<int>(blob.size()));
          break;
        default:
          b.Storage.WriteBoolean(key, (s + k) % 2 == 0);
      }
    }
  }
  TMemoryStream out;
  b.Data.SaveToStream(out);
  it->second.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  return it->second;
}

// ---- The varied document ----------------------------------------------------------------------
//
// Settings as real files hold them: nested sections of a few to some tens of keys with names
// made of words, and values of every kind with little in common: integers of every size,
// floats with all their digits, file paths, people's names, captions, font names, file name
// patterns, identifiers of enumerations, booleans and a few short binary values. Deterministic:
// the same sections give the same bytes.
//
//   const std::string& doc = VariedDocumentFor(4000);  // about 10 MB

namespace settings_document {

inline constexpr const char16_t* kWords[] = {
    u"image",    u"page",    u"text",     u"color",   u"output",  u"input",    u"folder",  u"file",
    u"width",    u"height",  u"quality",  u"format",  u"scale",   u"margin",   u"border",  u"shadow",
    u"caption",  u"author",  u"title",    u"subject", u"keyword", u"preview",  u"thumb",   u"resize",
    u"sample",   u"filter",  u"sharpen",  u"blur",    u"rotate",  u"crop",     u"paper",   u"orient",
    u"profile",  u"gamma",   u"contrast", u"bright",  u"hue",     u"level",    u"depth",   u"dpi",
    u"pdf",      u"tiff",    u"jpeg",     u"png",     u"gif",     u"bmp",      u"webp",    u"icon",
    u"font",     u"size",    u"bold",     u"italic",  u"align",   u"offset",   u"pad",     u"stamp",
    u"name",     u"pattern", u"counter",  u"digits",  u"prefix",  u"suffix",   u"history", u"recent",
    u"window",   u"left",    u"top",      u"state",   u"column",  u"sort",     u"order",   u"filterx",
    u"owner",    u"user",    u"password", u"allow",   u"print",   u"copy",     u"edit",    u"encrypt",
    u"compress", u"method",  u"mode",     u"enabled", u"visible", u"last",     u"default", u"custom",
    u"backup",   u"restore", u"language", u"update",  u"check",   u"interval", u"proxy",   u"server",
};
inline constexpr const char16_t* kCaptionWords[] = {
    u"the",    u"summer", u"holiday",  u"family", u"garden",  u"harbour", u"evening",  u"light",
    u"of",     u"and",    u"in",       u"at",     u"with",    u"old",     u"new",      u"city",
    u"bridge", u"river",  u"mountain", u"winter", u"wedding", u"party",   u"birthday", u"trip",
    u"copy",   u"right",  u"reserved", u"all",    u"studio",  u"photo",   u"scan",     u"archive",
    u"draft",  u"final",  u"approved", u"client", u"invoice", u"report",  u"museum",   u"catalogue",
    u"north",  u"south",  u"beach",    u"forest", u"market",  u"station", u"concert",  u"portrait",
};
inline constexpr const char16_t* kFirstNames[] = {
    u"Anna", u"Bruno", u"Chiara",  u"Dmitri", u"Elena",  u"Farid",   u"Greta", u"Hiroshi",
    u"Ines", u"Jonas", u"Kerstin", u"Luis",   u"Maja",   u"Nikolai", u"Olga",  u"Pavel",
    u"Rosa", u"Sven",  u"Tomasz",  u"Ursula", u"Viktor", u"Wanda",   u"Yusuf", u"Zofia",
};
inline constexpr const char16_t* kLastNames[] = {
    u"Adler",   u"Bianchi", u"Castillo", u"Dubois",    u"Eriksson", u"Fischer", u"Garcia",   u"Horvat",
    u"Ivanova", u"Jensen",  u"Kowalski", u"Lindqvist", u"Moreau",   u"Novak",   u"Oliveira", u"Petrov",
    u"Quint",   u"Rossi",   u"Schmidt",  u"Tanaka",    u"Urban",    u"Vogel",   u"Weber",    u"Zeller",
};
inline constexpr const char16_t* kFonts[] = {
    u"Arial",    u"Times New Roman", u"Verdana", u"Tahoma",   u"Courier New",    u"Georgia",
    u"Segoe UI", u"Trebuchet MS",    u"Calibri", u"Garamond", u"Lucida Console", u"Palatino Linotype",
};
inline constexpr const char16_t* kEnums[] = {
    u"tcNone",     u"tcLZW",       u"tcPackBits",    u"tcDeflate", u"tcJPEG",         u"tcCCITT4",
    u"csRGB",      u"csCMYK",      u"csGray",        u"csLab",     u"rmBicubic",      u"rmBilinear",
    u"rmLanczos",  u"rmNearest",   u"psA4",          u"psLetter",  u"psLegal",        u"psA3",
    u"poPortrait", u"poLandscape", u"taLeftJustify", u"taCenter",  u"taRightJustify", u"elNone",
    u"elRC4_40",   u"elRC4_128",   u"elAES_128",     u"fsBold",    u"fsItalic",       u"clWindowText",
};
inline constexpr const char16_t* kExtensions[] = {u".jpg", u".tif", u".png", u".pdf", u".bmp", u".gif"};

class TVariedValues {
 public:
  explicit TVariedValues(uint32_t seed) : FGen(seed) {}

  uint32_t Below(uint32_t n) { return FGen() % n; }
  template <size_t N>
  const char16_t* Pick(const char16_t* const (&list)[N]) {
    return list[Below(N)];
  }

  static WideString Digits(uint32_t n) {
    char16_t text[10];
    char16_t* p = std::end(text);
    do *--p = static_cast<char16_t>(u'0' + n % 10);
    while ((n /= 10) != 0);
    return WideString(p, std::end(text));
  }

  // An identifier of one to three words, each after the first capitalised now and then.
  WideString Identifier() {
    WideString s = Pick(kWords);
    for (uint32_t i = Below(3); i > 0; --i) {
      WideString w = Pick(kWords);
      if (Below(2) == 0) w[0] = static_cast<char16_t>(w[0] - u'a' + u'A');
      s += w;
    }
    if (Below(4) == 0) s += Digits(Below(20));
    return s;
  }

  WideString Person() { return WideString(Pick(kFirstNames)) + u' ' + Pick(kLastNames); }

  WideString Caption() {
    WideString s;
    for (uint32_t i = 2 + Below(9); i > 0; --i) {
      if (!s.empty()) s += u' ';
      s += Pick(kCaptionWords);
    }
    s[0] = static_cast<char16_t>(s[0] - u'a' + u'A');
    switch (Below(4)) {
      case 0:
        s += u' ';
        s += Digits(1990 + Below(36));
        break;
      case 1:
        s = WideString(u"\u00a9 ") + Person() + u", " + s;
        break;
      case 2:
        s += u" & " + WideString(Pick(kCaptionWords));
        break;
      default:
        break;
    }
    return s;
  }

  WideString Path() {
    WideString s = Below(3) == 0 ? u"D:\\" : u"C:\\Users\\" + WideString(Pick(kFirstNames)) + u"\\";
    for (uint32_t i = 1 + Below(4); i > 0; --i)
      s += WideString(Below(2) == 0 ? Pick(kCaptionWords) : Pick(kWords)) +
           (Below(3) == 0 ? Digits(Below(3000)) : u"") + u"\\";
    if (Below(2) == 0) s += Identifier() + u"_" + Digits(Below(100000)) + Pick(kExtensions);
    return s;
  }

  WideString Pattern() {
    static constexpr const char16_t* kParts[] = {u"%name%", u"%n%", u"%date%", u"%width%x%height%",
                                                 u"_",      u"-",   u"page"};
    WideString s;
    for (uint32_t i = 2 + Below(4); i > 0; --i) s += Pick(kParts);
    return s + Pick(kExtensions);
  }

  int32_t Integer() {
    switch (Below(6)) {
      case 0:
        return static_cast<int32_t>(Below(2));
      case 1:
        return static_cast<int32_t>(Below(101));
      case 2:
        return static_cast<int32_t>(Below(5000));
      case 3:
        return static_cast<int32_t>(Below(2000000)) - 1000000;
      case 4:
        return static_cast<int32_t>(FGen() & 0xFFFFFF);  // a colour
      default:
        return static_cast<int32_t>(FGen());
    }
  }

  double Float() {
    switch (Below(3)) {
      case 0:
        return Below(2000) / 4.0;  // 72, 150.25, 0.5
      case 1:
        return static_cast<double>(FGen()) / 4294967296.0;  // all 15 digits
      default:
        return (static_cast<double>(FGen()) - 2147483648.0) / (1 + Below(10000));
    }
  }

 private:
  std::mt19937 FGen;
};

}  // namespace settings_document

// The varied document for a number of sections (about 2.6 KB each: 4,000 make about 10 MB),
// written by our own writer.
inline const std::string& VariedDocumentFor(int sections) {
  using namespace settings_document;
  static std::map<int, std::string> cache;
  auto [it, fresh] = cache.try_emplace(sections);
  if (!fresh) return it->second;
  Bench b;
  TVariedValues v(20240611);
  std::string blob;
  for (int s = 0; s < sections; ++s) {
    WideString section;
    for (uint32_t depth = 1 + v.Below(3); depth > 0; --depth) {
      section += u'\\';
      section += v.Identifier();
    }
    section += u'\\';
    for (uint32_t k = 5 + v.Below(80); k > 0; --k) {
      const WideString key = section + v.Identifier();
      switch (v.Below(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
          b.Storage.WriteInteger(key, v.Integer());
          break;
        case 5:
        case 6:
          b.Storage.WriteFloat(key, v.Float());
          break;
        case 7:
        case 8:
          b.Storage.WriteString(key, v.Caption());
          break;
        case 9:
        case 10:
          b.Storage.WriteString(key, v.Path());
          break;
        case 11:
          b.Storage.WriteString(key, v.Person());
          break;
        case 12:
          b.Storage.WriteString(key, v.Pick(kFonts));
          break;
        case 13:
          b.Storage.WriteString(key, v.Pattern());
          break;
        case 14:
        case 15:
          b.Storage.WriteString(key, v.Pick(kEnums));
          break;
        case 16:
        case 17:
          b.Storage.WriteBoolean(key, v.Below(2) == 0);
          break;
        default:
          blob.resize(4 + v.Below(40));
          for (char& c : blob) c = static_cast<char>(v.Below(256));
          b.Storage.WriteBuffer(key, blob.data(), static_cast<int>(blob.size()));
      }
    }
  }
  TMemoryStream out;
  b.Data.SaveToStream(out);
  it->second.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  return it->second;
}
