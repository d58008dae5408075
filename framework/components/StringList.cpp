#include "framework/components/StringList.h"

#include "framework/rtti/ClassInfo.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"
#include "platform/core/Streams.h"
#include "platform/fs/Files.h"
#include "platform/locale/CodePage.h"
#include "platform/locale/Compare.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

WideString DecodeUtf16(std::string_view bytes, bool bigEndian) {
  WideString out(bytes.size() / 2, u'\0');
  (bigEndian ? LoadUtf16BE : LoadUtf16LE)(bytes.data(), out.size(), out.data());
  if (bytes.size() % 2 != 0) out += u'\uFFFD';  // a lone last byte is no character
  return out;
}

}  // namespace

const TClassInfo& TStrings::StaticClassInfo() {
  static const TClassInfo info(u"TStrings", &TPersistent::StaticClassInfo());
  return info;
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info(u"TStringList", &TStrings::StaticClassInfo());
  return info;
}

// ---- TStrings --------------------------------------------------------------------------------

int TStrings::Add(const WideString& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const WideString& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(const TStrings& other) {
  const int n = other.Count();  // fixed first: other may be this list
  for (int i = 0; i < n; ++i) AddObject(WideString(other.Get(i)), other.GetObject(i));
}

void TStrings::Assign(const TStrings& other) {
  if (&other == this) return;
  BeginUpdate();
  Clear();
  AddStrings(other);
  EndUpdate();
}

int TStrings::IndexOf(const WideString& s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareTextLocale(Get(i), s) == 0) return i;
  return -1;
}

WideString TStrings::Names(int index) const {
  const WideString& s = Get(index);
  const size_t eq = s.find(u'=');
  return eq == WideString::npos ? WideString() : s.substr(0, eq);
}

WideString TStrings::ValueFromIndex(int index) const {
  const WideString& s = Get(index);
  const size_t eq = s.find(u'=');
  return eq == WideString::npos ? WideString() : s.substr(eq + 1);
}

int TStrings::IndexOfName(const WideString& name) const {
  for (int i = 0, n = Count(); i < n; ++i) {
    const WideString& s = Get(i);
    const size_t eq = s.find(u'=');
    if (eq != WideString::npos && CompareTextLocale(WideStringView(s).substr(0, eq), name) == 0) return i;
  }
  return -1;
}

WideString TStrings::Values(const WideString& name) const {
  const int i = IndexOfName(name);
  return i >= 0 ? ValueFromIndex(i) : WideString();
}

void TStrings::SetValue(const WideString& name, const WideString& value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0) i = Add(WideString());
  Put(i, name + u"=" + value);
}

WideString TStrings::Text() const {
  size_t length = 0;
  for (int i = 0, n = Count(); i < n; ++i) length += Get(i).size() + 2;
  WideString text;
  text.reserve(length);
  for (int i = 0, n = Count(); i < n; ++i) {
    text += Get(i);
    text += u"\r\n";
  }
  return text;
}

void TStrings::SetText(WideStringView text) {
  BeginUpdate();
  Clear();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    size_t end = i;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    Add(WideString(text.substr(i, end - i)));
    if (end < n && text[end] == u'\r') {
      ++end;
      if (end < n && text[end] == u'\n') ++end;  // CR LF
    } else if (end < n) {
      ++end;  // LF
    }
    i = end;
  }
  EndUpdate();
}

void TStrings::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
  const std::string_view b = bytes;
  if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') {
    SetText(DecodeUtf16(b.substr(2), false));
  } else if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') {
    SetText(DecodeUtf16(b.substr(2), true));
  } else if (b.size() >= 3 && b[0] == '\xEF' && b[1] == '\xBB' && b[2] == '\xBF') {
    SetText(Utf8ToWide(b.substr(3)));
  } else {
    SetText(AnsiToWide(b));
  }
}

void TStrings::SaveToStream(TStream& stream) const {
  const AnsiString bytes = WideToAnsi(Text());
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TStrings::LoadFromFile(const WideString& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStrings::SaveToFile(const WideString& fileName) const {
  SaveToFile(fileName, TNewFileAccess::Private());
}

void TStrings::SaveToFile(const WideString& fileName, const TNewFileAccess& access) const {
  const AnsiString bytes = WideToAnsi(Text());
  WriteFileAtomic(fileName, bytes.data(), bytes.size(), access);
}

// ---- TStringList -----------------------------------------------------------------------------

void TStringList::CheckIndex(int index, bool allowEnd) const {
  if (index < 0 || index > Count() || (index == Count() && !allowEnd))
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

const WideString& TStringList::Get(int index) const {
  CheckIndex(index, false);
  return FItems[static_cast<size_t>(index)].Text;
}

void TStringList::Put(int index, const WideString& s) {
  CheckIndex(index, false);
  FItems[static_cast<size_t>(index)].Text = s;
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index, false);
  return FItems[static_cast<size_t>(index)].Object;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index, false);
  FItems[static_cast<size_t>(index)].Object = object;
}

void TStringList::Insert(int index, const WideString& s) {
  CheckIndex(index, true);
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
}

void TStringList::Delete(int index) {
  CheckIndex(index, false);
  FItems.erase(FItems.begin() + index);
}

}  // namespace vlmx
