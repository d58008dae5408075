// TrsXMLData, writing: the template framing, the elements of the tree and the value texts, all
// through the output staging buffer in the document's encoding (UTF-16LE or the 8-bit code page).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"
#include "storage/xml/rsXmlEntities.h"

namespace vlmx {

// ---- Output in the document's encoding ------------------------------------------------------

namespace {
constexpr size_t kChunk = 1024;  // characters staged per step; well inside the 4,096 bytes
}

uint8_t* TrsXMLData::Reserve(size_t bytes) {
  if (static_cast<size_t>(BufferStart - 1) + bytes > static_cast<size_t>(BufferSize)) BufferFlush();
  return Buffer + (BufferStart - 1);
}

// Text that is ASCII by construction (markup, numbers, hex digits).
void TrsXMLData::PutAscii(const char* text, size_t count) {
  if (!IsUnicode && count <= 16 &&
      static_cast<size_t>(BufferStart - 1) + count <= static_cast<size_t>(BufferSize)) {
    uint8_t* d = Buffer + (BufferStart - 1);
    for (size_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(text[i]);
    BufferStart += static_cast<int32_t>(count);
    return;
  }
  while (count > 0) {
    const size_t n = std::min(count, kChunk);
    uint8_t* d = Reserve(n * static_cast<size_t>(CharSize));
    if (IsUnicode) {
      for (size_t i = 0; i < n; ++i) {
        d[2 * i] = static_cast<uint8_t>(text[i]);
        d[2 * i + 1] = 0;
      }
    } else {
      std::memcpy(d, text, n);
    }
    BufferStart += static_cast<int32_t>(n * static_cast<size_t>(CharSize));
    text += n;
    count -= n;
  }
}

void TrsXMLData::PutWide(const WideChar* text, size_t count) {
  while (count > 0) {
    const size_t n = std::min(count, kChunk);
    if (IsUnicode) {
      StoreUtf16LE(Reserve(2 * n), WideStringView(text, n));
      BufferStart += static_cast<int32_t>(2 * n);
    } else {
      uint8_t* d = Reserve(n);
      size_t i = 0;
      // Four characters at a time while all are ASCII.
      for (uint64_t v; i + 4 <= n; i += 4) {
        std::memcpy(&v, text + i, 8);
        if (v & 0xFF80FF80FF80FF80ull) break;
        d[i] = static_cast<uint8_t>(v);
        d[i + 1] = static_cast<uint8_t>(v >> 16);
        d[i + 2] = static_cast<uint8_t>(v >> 32);
        d[i + 3] = static_cast<uint8_t>(v >> 48);
      }
      while (i < n && text[i] < 0x80) {
        d[i] = static_cast<uint8_t>(text[i]);
        ++i;
      }
      BufferStart += static_cast<int32_t>(i);
      if (i < n) {
        // Beyond ASCII: the rest of the text through the code page, in one conversion.
        bool replaced = false;
        const AnsiString bytes = WideToAnsi(WideStringView(text + i, count - i), replaced);
        FCharactersReplaced |= replaced;
        for (size_t at = 0; at < bytes.size(); at += kChunk) {
          const size_t m = std::min(bytes.size() - at, kChunk);
          std::memcpy(Reserve(m), bytes.data() + at, m);
          BufferStart += static_cast<int32_t>(m);
        }
        return;
      }
    }
    text += n;
    count -= n;
  }
}

// The value text with markup characters (and TAB, CR, LF as the options say) as entities and the
// other characters below U+0020 as character references.
void TrsXMLData::PutEncoded(WideStringView text) {
  const bool tab = FXMLDataOptions.Contains(doEncodeTab);
  const bool crlf = FXMLDataOptions.Contains(doEncodeCRLF);
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view entity = rsXmlEntityFor(text[i], tab, crlf);
    if (entity.empty()) continue;
    PutWide(text.data() + run, i - run);
    PutAscii(entity);
    run = i + 1;
  }
  PutWide(text.data() + run, text.size() - run);
}

// The hex text of a binary value as rsBufferToHex makes it with the hex writer's settings as
// they stand (and leaves them), staged in pieces, not built whole.
void TrsXMLData::PutHex(std::string_view bytes) {
  rsBufferToHex(bytes.data(), bytes.size(),
                [this](const char* text, size_t count) { PutAscii(text, count); });
}

void TrsXMLData::PutIndent() {
  static constexpr char kSpaces[] = "                                                                ";
  for (int32_t left = FCurrentIndention; left > 0;) {
    const int32_t n = std::min<int32_t>(left, sizeof kSpaces - 1);
    PutAscii(kSpaces, static_cast<size_t>(n));
    left -= n;
  }
}

void TrsXMLData::PutEOL() { PutWide(FEOL); }

// ---- Elements -------------------------------------------------------------------------------

void TrsXMLData::CountKey() {
  ++ProgressItemCurrent;
  DoProgress();
}

namespace {
template <class T>
std::string_view Decimal(T value, char (&buf)[24]) {
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string_view(buf, static_cast<size_t>(r.ptr - buf));
}
}  // namespace

// The key's text form (its AsString), strings with their entities encoded when asked.
void TrsXMLData::WriteKeyText(TrsKeyItem& key, bool encode) {
  const TrsKeyValue& v = key.Value;
  char buf[24];
  switch (v.kvType) {
    case kvEmpty:
      return;
    case kvString:
      if (encode)
        PutEncoded(v.VString());
      else
        PutWide(v.VString());
      return;
    case kvBuffer:
      PutHex(v.VBuffer());
      return;
    case kvInteger:
      PutAscii(Decimal(v.VInteger(), buf));
      return;
    case kvInt64:
      PutAscii(Decimal(v.VInt64(), buf));
      return;
    case kvBoolean:
      PutAscii(v.VBoolean() != 0 ? std::string_view("True") : std::string_view("False"));
      return;
    case kvPoint:
      PutAscii("(", 1);
      PutAscii(Decimal(v.X(), buf));
      PutAscii(",", 1);
      PutAscii(Decimal(v.Y(), buf));
      PutAscii(")", 1);
      return;
    default: {
      // Floats, currencies, dates and pointers in their locale-dependent texts; a code without a
      // text form raises the key wrapper's read error.
      TrsKeyWrapper& wrapper = Storage()->KeyWrapper();
      wrapper.PKeyItem = &key;
      PutWide(wrapper.AsString());
    }
  }
}

// Names the key as the first item that lost characters, when the code page made it the first.
void TrsXMLData::NoteReplacedIn(TrsKeyItem& key, bool replacedBefore) {
  if (replacedBefore || !FCharactersReplaced) return;
  TrsKeyWrapper& wrapper = Storage()->KeyWrapper();
  wrapper.PKeyItem = &key;
  FFirstReplacedItem = wrapper.FullName();
}

void TrsXMLData::WriteKeyElement(TrsKeyItem& key) {
  const bool replacedBefore = FCharactersReplaced;
  const uint16_t options = key.Value.Options;
  const bool valueForm =
      ((options & koValueAttribute) != 0 || FXMLDataOptions.Contains(doKeyValueInAttribute)) &&
      key.Value.kvType != kvBuffer && (options & koNoValueAttribute) == 0;
  PutIndent();
  PutAscii("<", 1);
  PutWide(key.Name);
  if (valueForm) {
    PutAscii(" value=\"", 8);
    WriteKeyText(key, true);
    PutAscii("\"/>", 3);
  } else {
    PutAscii(">", 1);
    if (key.Value.kvType == kvBuffer) {
      rsHexStartColumn = FCurrentIndention + static_cast<int32_t>(key.Name.size()) + 2;
      rsHexLineBreak = WideToAnsi(FEOL);
      rsHexCompact = FCompactOptions.Contains(coHexStr);
      if (FXMLDataOptions.Contains(doPrefixInHexStr)) PutAscii("0x", 2);
    }
    WriteKeyText(key, true);
    PutAscii("</", 2);
    PutWide(key.Name);
    PutAscii(">", 1);
  }
  PutEOL();
  NoteReplacedIn(key, replacedBefore);
  CountKey();
}

// The start tag of the current section (named FCurrentSectionName) with its attribute keys and,
// unless it closes at once, its other keys. Whether it stays open; its child run when it does.
bool TrsXMLData::WriteSectionStart(int& childBegin, int& childEnd) {
  TrsStorage* storage = Storage();
  PutIndent();
  PutAscii("<", 1);
  const bool replacedBefore = FCharactersReplaced;
  PutWide(FCurrentSectionName);
  // A section is named by its path as dump shows it ("a\b\"); the root element has none.
  if (!replacedBefore && FCharactersReplaced && !storage->RootSection().empty())
    FFirstReplacedItem = storage->RootSection() + u"\\";
  int keyBegin = -1, keyEnd = -1, elementKeys = 0;
  storage->KeyRange(keyBegin, keyEnd);
  for (int i = keyBegin; i < keyEnd; ++i) {
    TrsKeyItem& key = *storage->KeyItemAt(i);
    if ((key.Value.Options & koSectionAttribute) == 0) {
      ++elementKeys;
      continue;
    }
    const bool attributeReplacedBefore = FCharactersReplaced;
    PutAscii(" ", 1);
    PutWide(key.Name);
    PutAscii("=\"", 2);
    WriteKeyText(key, true);
    PutAscii("\"", 1);
    NoteReplacedIn(key, attributeReplacedBefore);
    CountKey();
  }
  const bool hasChildren = storage->SectionRange(childBegin, childEnd);
  if (elementKeys == 0 && !hasChildren) {
    PutAscii("/>", 2);
    PutEOL();
    return false;
  }
  PutAscii(">", 1);
  PutEOL();
  FCurrentIndention += FIndentionDelta;
  for (int i = keyBegin; i < keyEnd; ++i) {
    TrsKeyItem& key = *storage->KeyItemAt(i);
    if ((key.Value.Options & koSectionAttribute) == 0) WriteKeyElement(key);
  }
  if (!hasChildren) childBegin = childEnd = 0;
  return true;
}

// The tree from the top level, depth first. The open elements are kept on a list rather than
// the call stack, so nesting depth costs no stack.
void TrsXMLData::WriteTree() {
  TrsStorage* storage = Storage();
  struct Open {
    WideString Name;
    int Next, End;  // the child run still to write
  };
  std::vector<Open> open;
  int b = 0, e = 0;
  if (!WriteSectionStart(b, e)) return;
  open.push_back({FCurrentSectionName, b, e});
  while (!open.empty()) {
    Open& top = open.back();
    if (top.Next < top.End) {
      const WideString name = storage->SectionItemAt(top.Next++)->Name;
      if (!storage->ChangeDownRootSection(name)) continue;
      int kb, ke, cb, ce;
      if (storage->KeyRange(kb, ke) || storage->SectionRange(cb, ce) ||
          storage->Options().Contains(soSaveEmptySection)) {
        FCurrentSectionName = name;
        if (WriteSectionStart(b, e)) {
          open.push_back({name, b, e});
          continue;
        }
      }
      storage->ChangeUpRootSection();
      continue;
    }
    FCurrentIndention -= FIndentionDelta;
    PutIndent();
    PutAscii("</", 2);
    PutWide(top.Name);
    PutAscii(">", 1);
    PutEOL();
    open.pop_back();
    if (!open.empty()) storage->ChangeUpRootSection();
  }
}

// ---- SaveToStream ---------------------------------------------------------------------------

void TrsXMLData::SaveToStream(TStream& stream) {
  TrsStreamData::SaveToStream(stream);
  // The binary values set the hex writer's settings for their own conversions only.
  const TrsHexSettingsGuard keepHexSettings;
  FCurrentIndention = 0;
  FCurrentSectionName = FRootName;
  BufferReset();
  FIndentionDelta = FCompactOptions.Contains(coIndent) ? 0 : 2;
  FEOL = FCompactOptions.Contains(coEOL) ? u"" : u"\r\n";
  IsUnicode = FUnicode;
  CharSize = 1;
  FCharactersReplaced = false;
  FFirstReplacedItem.clear();
  if (IsUnicode) {
    BufferWriteChar(0xFEFF);
    CharSize = 2;
  }

  const WideString text = FTemplate->Text();
  const size_t body = text.find(u"%BODY%");
  const WideStringView all(text);
  PutWide(body == WideString::npos ? all : all.substr(0, body));

  if (TrsStorage* storage = Storage()) {
    ProgressItemCount = storage->TotalKeyCount();
    DoProgress();
    WriteTree();
  } else {
    PutAscii("<", 1);
    PutWide(FRootName);
    PutAscii("/>", 2);
    PutEOL();
  }
  // The line break after the root element is not part of the output: it is the last thing
  // staged, so it is still in the buffer.
  BufferStart -= static_cast<int32_t>(FEOL.size()) * CharSize;

  if (body != WideString::npos) PutWide(all.substr(body + 6));
  BufferFlush();
}

}  // namespace vlmx
