// The embedded data file of file-backed storage data: its persisted form (the binary property
// "InternalFile") in design data and in the component stream, and loading from it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../platform/FileTestSupport.h"
#include "StorageTestSupport.h"
#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "platform/core/Coding.h"
#include "storage/core/rsStorage.h"
#include "storage/file/rsLZRWCompression.h"
#include "storage/rsStorageClasses.h"
#include "storage/xml/rsXmlData.h"
#include "support/BinaryToText.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

namespace {

// Copies the whole stream from its start and then restores the position. The tests rely on this,
// since they check the position of an embedded file after looking at its content.
RawBytes Content(TStream& s) {
  RawBytes bytes(static_cast<size_t>(s.Size()), '\0');
  const int64_t position = s.Position();
  s.SetPosition(0);
  s.ReadBuffer(bytes.data(), s.Size());
  s.SetPosition(position);
  return bytes;
}

RawBytes Compressed(const RawBytes& bytes) {
  TMemoryStream in, out;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing left the position at the end, so without the rewind there would be nothing left to
  // compress.
  in.SetPosition(0);
  CompressStream(in, out);
  return Content(out);
}

// The hex digits of the binary property "InternalFile" in a component's text, whitespace removed.
std::string InternalFileHex(const WideString& text) {
  const size_t at = text.find(u"InternalFile = {");
  if (at == WideString::npos) return "(none)";
  std::string hex;
  // The 16 skipped characters are the length of "InternalFile = {". Everything up to and including
  // the space character is dropped, because the text form breaks long values into indented lines.
  for (size_t i = at + 16; i < text.size() && text[i] != u'}'; ++i)
    if (text[i] > u' ') hex += static_cast<char>(text[i]);
  return hex;
}

std::string ToHex(const RawBytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // The bytes are taken as unsigned: a negative char, shifted right, would index before the start
  // of the digit table.
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

RawBytes Le32(uint32_t v) {
  RawBytes out;
  PutLE<uint32_t>(out, v);
  return out;
}

// 40,000 bytes of settings text: two blocks, the first compressed.
RawBytes SettingsText() {
  RawBytes text;
  for (int i = 0; text.size() < 40000; ++i)
    text += "<key name=\"item" + std::to_string(i) + "\">As Is</key>\r\n";
  // The loop stops after the line that reaches 40,000, so the text is cut to get the exact size;
  // the last line may end in the middle.
  text.resize(40000);
  return text;
}

}  // namespace

TEST(TrsStreamData, InternalFilePersistsCompressedAndReadsBack) {
  rsRegisterStorageClasses();
  TrsXMLData data(nullptr);
  data.SetName(u"rsXMLData1");
  const RawBytes content = SettingsText();
  data.InternalFile()->WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  // A position that is neither the start nor the end. Writing must still store the content from
  // byte 0 and must come back to 123 afterwards.
  data.InternalFile()->SetPosition(123);

  // Two bytes 1, the length of the compressed data, the frames.
  const RawBytes frames = Compressed(content);
  // Less than 10,000 bytes must remain of the 40,000. This makes sure that the comparison below is
  // made with data that really was compressed.
  ASSERT_LT(frames.size(), content.size() / 4);
  const std::string hex = InternalFileHex(ComponentToText(&data));
  EXPECT_EQ(hex, ToHex(RawBytes("\x01\x01", 2) + Le32(static_cast<uint32_t>(frames.size())) + frames));
  EXPECT_EQ(data.InternalFile()->Position(), 123);  // writing leaves the embedded file as it was

  // Read back from design data and from the component stream.
  TrsXMLData fromText(nullptr);
  // Reads into a component without a name or content, so the bytes compared below can come only
  // from the text.
  ReadComponentFromText(&fromText, ComponentToText(&data));
  EXPECT_EQ(Content(*fromText.InternalFile()), content);
  // After reading, the embedded file stands at its start, ready to be loaded. Content restores the
  // position, so the check is not affected by the call before it.
  EXPECT_EQ(fromText.InternalFile()->Position(), 0);

  TMemoryStream stream;
  WriteComponent(stream, &data);
  stream.SetPosition(0);
  TrsXMLData fromStream(nullptr);
  ReadComponent(stream, &fromStream);
  EXPECT_EQ(Content(*fromStream.InternalFile()), content);
  EXPECT_EQ(fromStream.InternalFile()->Position(), 0);
}

// An empty file leaves the property out altogether. It is not written as a length of zero,
// although reading accepts that form, as the first case of the next test shows.
TEST(TrsStreamData, EmptyInternalFileIsNotStored) {
  TrsXMLData data(nullptr);
  EXPECT_EQ(InternalFileHex(ComponentToText(&data)), "(none)");
}

TEST(TrsStreamData, InternalFileValuesAsRead) {
  rsRegisterStorageClasses();
  struct Case {
    const char* Name;
    std::string Hex;
    const char* Content;  // or the error's message
  };
  // The value is two bytes, a 4-byte length N, and N bytes of frames, each a 4-byte length and a
  // block. In the second case N is 7: a frame length of 3 and the block 80 68 69, which gives
  // "hi"; FFFF lies beyond N. In the third N is 12, and the zero frame length ends the data before
  // the last byte. The short cases hold 2 of the 4 length bytes, and 6 of the 8 promised data
  // bytes.
  const Case cases[] = {
      {"nothing compressed", "0101 00000000", ""},
      {"leading bytes ignored, bytes after N too", "0000 07000000 03000000 806869 FFFF", "hi"},
      {"frames end at a zero length", "0101 0C000000 03000000 806869 00000000 80", "hi"},
      {"cut short in the head", "0101 0500", "Error reading rsXMLData1.InternalFile: Stream read error"},
      {"cut short in the data", "0101 08000000 03000000 8068",
       "Error reading rsXMLData1.InternalFile: Stream read error"},
      {"damaged block", "0101 05000000 01000000 40",
       "Error reading rsXMLData1.InternalFile: Storage library error: Compressed block is truncated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TrsXMLData data(nullptr);
    // Old content tells the two outcomes apart: a good value replaces it, even with nothing, and a
    // failed read must leave it whole.
    data.InternalFile()->WriteBuffer("old", 3);
    const std::string text = "object rsXMLData1: TrsXMLData\r\n  InternalFile = {" + c.Hex + "}\r\nend\r\n";
    const std::string message = MessageOf([&] { ReadComponentFromText(&data, std::string_view(text)); });
    // Content serves as the expected bytes or as the expected message, depending on what happened.
    // A read that unexpectedly fails or succeeds therefore ends in a mismatch in either branch.
    if (message == "(no exception)") {
      EXPECT_EQ(Content(*data.InternalFile()), c.Content);
    } else {
      EXPECT_EQ(message, c.Content);
      EXPECT_EQ(Content(*data.InternalFile()), "old");  // left as it was
    }
  }
}

TEST(TrsStreamData, FormWithEmbeddedFileLoadsItWhenTheRealFileIsMissing) {
  rsRegisterStorageClasses();
  TempDir dir;
  // The directory is new, so the file does not exist yet and the first load has to fall back on
  // the embedded copy.
  const WideString fileName = dir.File("VLMX3Settings.xml");

  // The embedded copy: a settings document written by the XML back end.
  RawBytes document;
  {
    TrsStorage s(nullptr);
    TrsXMLData d(nullptr);
    s.SetStorageData(&d);
    s.WriteString(u"\\vellumix3\\tiffcompression", u"LZW");
    // The back end is given the storage whose keys it is to save, and it is detached again once
    // the stream is written.
    d.SetCurrentStorage(&s);
    TMemoryStream out;
    d.SaveToStream(out);
    d.SetCurrentStorage(nullptr);
    document = Content(out);
  }
  const RawBytes frames = Compressed(document);
  // The storage is set active and refers to rsXMLData1, which is defined only after it. Loading
  // can work only when the whole form has been read and the reference resolved. With iflNoRealFile
  // the embedded copy is used only if the named file is missing.
  const std::string design =
      R"(object Form1: TComponent
  object rsStorage1: TrsStorage
    Active = True
    Options = []
    StorageData = rsXMLData1
  end
  object rsXMLData1: TrsXMLData
    FileDir = fdCustom
    FileName = ')" +
      WideToUtf8(fileName) + R"('
    Options = []
    InternalFileLoad = iflNoRealFile
    InternalFile = {)" +
      ToHex(RawBytes("\x01\x01", 2) + Le32(static_cast<uint32_t>(frames.size())) + frames) +
      R"(}
  end
end
)";
  TComponent form(nullptr);
  ReadComponentFromText(&form, std::string_view(design));
  auto* s = dynamic_cast<TrsStorage*>(form.FindComponent(u"rsStorage1"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ReadString(u"\\vellumix3\\tiffcompression", u"(none)"), u"LZW");

  // Once the real file exists it is loaded; without it the embedded copy again.
  s->WriteString(u"\\vellumix3\\tiffcompression", u"ZIP");
  // Writes the real file. The embedded copy keeps "LZW", which is what makes the two sources
  // distinguishable in the loads that follow.
  s->Save();
  ASSERT_TRUE(std::filesystem::exists(dir.Path() / "VLMX3Settings.xml"));
  s->Load();
  EXPECT_EQ(s->ReadString(u"\\vellumix3\\tiffcompression", u"(none)"), u"ZIP");
  std::filesystem::remove(dir.Path() / "VLMX3Settings.xml");
  // Loading replaces the "ZIP" still held in memory, and the embedded copy has survived both the
  // save and the earlier load.
  s->Load();
  EXPECT_EQ(s->ReadString(u"\\vellumix3\\tiffcompression", u"(none)"), u"LZW");
}
