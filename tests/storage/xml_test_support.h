// A storage bound to XML storage data whose medium is a byte string, for the XML tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"
#include "support/TreeText.h"

using namespace vlmx;

inline std::string U8(WideStringView s) { return WideToUtf8(s); }

// Storage and data; the document is read from and written to Document.
struct XmlStore {
  TrsXMLData Data{nullptr};
  TrsStorage Storage{nullptr};
  std::string Document;

  XmlStore() {
    Storage.SetOptions({});
    Storage.SetStorageData(&Data);
    Data.SetOnLoadFromStream([this](TObject*, TStream* stream, bool&) {
      stream->WriteBuffer(Document.data(), static_cast<int64_t>(Document.size()));
    });
    Data.SetOnSaveToStream([this](TObject*, TStream* stream, bool&) {
      Document.assign(static_cast<size_t>(stream->Size()), '\0');
      stream->ReadBuffer(Document.data(), static_cast<int64_t>(Document.size()));
    });
  }
  ~XmlStore() { Storage.SetStorageData(nullptr); }

  void Load(std::string document) {
    Document = std::move(document);
    Storage.Load();
  }
  void Merge(std::string document) {
    Document = std::move(document);
    Storage.Merge();
  }
  std::string Save() {
    Storage.Save();
    return Document;
  }

  // Every key (support/TreeText.h) and every section's full name, in table order.
  std::vector<std::string> Keys() { return TreeText(Storage); }
  std::vector<std::string> Sections() { return TreeSections(Storage); }
};

// The parser's message for a detail (given as literal text, never as the library's constant).
inline std::string ParserError(const char* detail) {
  return std::string("TrsXMLData parser error: ") + detail;
}

inline std::string Doc(const std::string& body) { return "<DOCUMENT>" + body + "</DOCUMENT>"; }
