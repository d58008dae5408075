// TrsEncryptor through the AES encryptor: the whole tree, listed keys and sections, value texts,
// and what damaged or foreign data does to a load.
#include <gtest/gtest.h>

#include <algorithm>

#include "EncryptorTestSupport.h"
#include "platform/locale/Format.h"
#include "storage/xml/rsXmlData.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

namespace {

using Lines = std::vector<std::string>;

// A tree with every key type, a nested section, key options and an empty section.
void FillTree(TrsStorage& s) {
  s.WriteString(u"\\vellumix3\\jpegquality.Value", u"85");
  s.WriteString(u"\\vellumix3\\text\\caption.Text", u"Gr\u00FC\u00DFe \u20AC \U0001F600");
  s.WriteString(u"\\vellumix3\\empty", u"");
  s.WriteInteger(u"\\vellumix3\\count", -7);
  s.WriteFloat(u"\\vellumix3\\ratio", 0.1);
  s.WriteCurrency(u"\\vellumix3\\price", Currency::FromRaw(123456789));
  s.WriteDateTime(u"\\vellumix3\\when", 45000.25);
  s.WriteBoolean(u"\\vellumix3\\flag", true);
  s.WritePoint(u"\\vellumix3\\pos", TPoint{-3, 4});
  s.WriteInt64(u"\\vellumix3\\big", -1234567890123LL);
  s.WriteBuffer(u"\\vellumix3\\blob", "\x00\x01\xFF", 3);
  s.WriteString(u"\\top", u"at the top");
  s.SectionAdd(u"\\vellumix3\\nothing");
  s.SetKeyOptions(u"\\vellumix3\\count", koSectionAttribute | 0x0100);
}

// Puts the bytes under the key path as a buffer and loads that as the medium.
void LoadMediumWithKey(EncFixture& f, WideStringView path, std::string_view bytes) {
  TrsStorage scratch(nullptr);
  scratch.WriteBuffer(path, bytes.data(), static_cast<int>(bytes.size()));
  TSectionStreamData scratchData(nullptr);
  scratch.SetStorageData(&scratchData);
  scratch.Save();
  f.Data->Medium = scratchData.Medium;
  scratch.SetStorageData(nullptr);
}

Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

RawBytes SealWith(TrsEncryptor& e, std::string_view plain) {
  RawBytes b(plain);
  b.resize(static_cast<size_t>(e.GetEncryptBufferSize(static_cast<int32_t>(plain.size()))), '\0');
  b.resize(static_cast<size_t>(e.EncryptBuffer(b.data(), static_cast<int32_t>(plain.size()))));
  return b;
}

}  // namespace

// ---- The whole tree -----------------------------------------------------------------------------

TEST(TrsEncryptor, EncryptAllWritesOneBufferKeyAndLeavesThePlainTree) {
  EncFixture f;
  f.Enc->SetEncryptAll(true);
  FillTree(*f.S);
  const Lines before = TreeDump(*f.S);
  f.S->SetRootSection(u"vellumix3\\text");
  f.S->Save();

  ASSERT_EQ(f.Data->DuringSave.size(), 1u);  // no section, one key
  const std::string& only = f.Data->DuringSave[0];
  const std::string head = "\\ kvBuffer ", tail = "|0";
  ASSERT_EQ(only.rfind(head, 0), 0u) << only;
  ASSERT_EQ(only.substr(only.size() - tail.size()), tail) << only;
  // The cipher buffer: the section stream's length, then whole blocks ("AB," a byte).
  const size_t bytes = (only.size() - head.size() - tail.size() + 1) / 3;
  EXPECT_EQ((bytes - 4) % 16, 0u);

  // Back to plain; key options are not part of the section stream and the top level is current.
  Lines expected = before;
  for (std::string& line : expected)
    if (line.find("count") != std::string::npos) line.replace(line.find("|257"), 4, "|0");
  EXPECT_EQ(TreeDump(*f.S), expected);
  EXPECT_EQ(f.S->RootSection(), u"");
}

TEST(TrsEncryptor, EncryptAllRoundTripThroughTheMedium) {
  EncFixture f;
  f.Enc->SetEncryptAll(true);
  FillTree(*f.S);
  f.S->SetKeyOptions(u"\\vellumix3\\count", 0);
  f.S->Save();
  const Lines saved = TreeDump(*f.S);

  EncFixture g;
  g.Enc->SetEncryptAll(true);
  g.Data->Medium = f.Data->Medium;
  g.S->Load();
  EXPECT_EQ(TreeDump(*g.S), saved);
}

TEST(TrsEncryptor, EncryptAllLoadOfAPlainTreeKeepsIt) {
  EncFixture f;
  FillTree(*f.S);
  f.S->SetKeyOptions(u"\\vellumix3\\count", 0);
  f.S->SetEncryptor(nullptr);
  f.S->Save();  // written without encryption
  const Lines plain = TreeDump(*f.S);

  f.S->SetEncryptor(f.Enc);
  f.Enc->SetEncryptAll(true);
  f.S->Load();
  EXPECT_EQ(TreeDump(*f.S), plain);
}

// Bytes under "\" that are no cipher buffer are reported and the tree stays as it was read.
TEST(TrsEncryptor, EncryptAllLoadOfForeignBytesRaisesAndKeepsTheTree) {
  EncFixture f;
  f.Enc->SetEncryptAll(true);
  RawBytes negative = SealWith(*f.Enc, "abc");
  negative[3] = '\x80';
  RawBytes beyond = SealWith(*f.Enc, "abc");
  beyond[0] = 100;
  const struct {
    const char* name;
    RawBytes bytes;
  } cases[] = {{"21 bytes", RawBytes(21, 'x')},
               {"length field only", RawBytes("\x01\0\0\0", 4)},
               {"negative length", negative},
               {"length beyond", beyond}};
  for (const auto& c : cases) {
    LoadMediumWithKey(f, u"\\", c.bytes);
    EXPECT_EQ(MessageOf<TrsDecryptError>([&] { f.S->Load(); }),
              "Storage library error: Can't decrypt section \"\\\".")
        << c.name;
    EXPECT_EQ(TreeDump(*f.S), (Lines{"\\ kvBuffer " + BufferText(c.bytes) + "|0"})) << c.name;
  }
}

// A wrong key, or damaged blocks, give bytes that are no section stream.
TEST(TrsEncryptor, EncryptAllLoadWithTheWrongKeyRaisesAndKeepsTheTree) {
  EncFixture f;
  f.Enc->SetEncryptAll(true);
  FillTree(*f.S);
  f.S->Save();
  const RawBytes medium = f.Data->Medium;

  for (int variant = 0; variant < 40; ++variant) {
    EncFixture g;
    g.Enc->SetEncryptAll(true);
    g.Enc->SetKey(u"wrong key " + IntToStr(variant));
    g.Data->Medium = medium;
    const std::string message = MessageOf<TrsDecryptError>([&] { g.S->Load(); });
    EXPECT_EQ(message, "Storage library error: Can't load section \"\" from stream.") << variant;
    EXPECT_EQ(message.find("test key"), std::string::npos);
    ASSERT_EQ(g.S->TotalKeyCount(), 1) << variant;
    EXPECT_TRUE(g.S->KeyExist(u"\\"));
  }
}

// A tree whose decryption failed still holds the encrypted record: a save writes it back as it
// was, never encrypted twice, so the right key still reads it; a save of that record beside other
// data is refused and leaves the medium alone.
TEST(TrsEncryptor, TreeThatCouldNotBeDecryptedIsSavedBackAsLoaded) {
  EncFixture f;
  f.Enc->SetEncryptAll(true);
  FillTree(*f.S);
  f.S->SetKeyOptions(u"\\vellumix3\\count", 0);
  f.S->Save();
  const Lines plain = TreeDump(*f.S);
  const RawBytes medium = f.Data->Medium;

  EncFixture g;
  g.Enc->SetEncryptAll(true);
  g.Enc->SetKey(u"wrong key");
  g.Data->Medium = medium;
  EXPECT_EQ(RaisedMessage([&] { g.S->Load(); }),
            "Storage library error: Can't load section \"\" from stream.");
  EXPECT_TRUE(g.Enc->HoldsUndecryptedTree());
  const Lines loaded = TreeDump(*g.S);
  for (int save = 0; save < 2; ++save) {
    EXPECT_EQ(RaisedMessage([&] { g.S->Save(); }), "");
    EXPECT_EQ(g.Data->Medium, medium) << "save " << save;
    EXPECT_EQ(TreeDump(*g.S), loaded);
  }

  g.S->WriteString(u"\\added", u"plain text");
  EXPECT_FALSE(g.Enc->HoldsUndecryptedTree());
  EXPECT_EQ(
      RaisedMessage([&] { g.S->Save(); }),
      "Storage library error: Can't encrypt section \"\\\": it holds data that could not be decrypted.");
  EXPECT_EQ(g.Data->Medium, medium);
  EXPECT_EQ(g.S->ReadString(u"\\added", u""), u"plain text");

  // The right key reads what was saved; a tree replaced since is encrypted as usual again.
  g.Enc->SetKey(u"test key");
  g.S->Load();
  EXPECT_EQ(TreeDump(*g.S), plain);
  EXPECT_FALSE(g.Enc->HoldsUndecryptedTree());
  g.S->Save();
  EncFixture h;
  h.Enc->SetEncryptAll(true);
  h.Data->Medium = g.Data->Medium;
  h.S->Load();
  EXPECT_EQ(TreeDump(*h.S), plain);
}

TEST(TrsEncryptor, ABaseEncryptorRefusesToEncryptAndTheSaveFails) {
  TComponent owner(nullptr);
  auto* data = new TSectionStreamData(&owner);
  auto* enc = new TrsEncryptor(&owner);
  auto* s = new TrsStorage(&owner);
  s->SetStorageData(data);
  s->SetEncryptor(enc);
  s->WriteString(u"\\a\\k", u"secret");
  const Lines before = TreeDump(*s);

  enc->SetEncryptAll(true);
  EXPECT_EQ(RaisedMessage([&] { s->Save(); }), "Storage library error: Can't encrypt section \"\\\".");
  enc->SetEncryptAll(false);
  enc->EncryptKeys()->Add(u"\\a\\k");
  EXPECT_EQ(RaisedMessage([&] { s->Save(); }), "Storage library error: Can't encrypt key \"\\a\\k\".");
  EXPECT_EQ(data->Saves, 0);
  EXPECT_EQ(TreeDump(*s), before);
}

// ---- Listed keys ----------------------------------------------------------------------------------

TEST(TrsEncryptor, ListedIntegerIsEncryptedTextDuringTheSave) {
  EncFixture f;
  f.Enc->EncryptKeys()->Add(u"\\vellumix3\\count");
  f.S->WriteInteger(u"\\vellumix3\\count", 42);
  f.S->SetKeyOptions(u"\\vellumix3\\count", koValueAttribute);
  f.S->Save();

  ASSERT_EQ(f.Data->DuringSave.size(), 2u);
  const std::string& during = f.Data->DuringSave[1];
  const std::string head = "\\vellumix3\\count kvString ", tail = "|2";
  ASSERT_EQ(during.rfind(head, 0), 0u) << during;
  ASSERT_EQ(during.substr(during.size() - tail.size()), tail) << during;
  EXPECT_EQ(during.size() - head.size() - tail.size(), 27u);
  EXPECT_EQ(TreeDump(*f.S), (Lines{"[vellumix3]", "\\vellumix3\\count kvInteger 42|2"}));
}

TEST(TrsEncryptor, EncryptedTextLengths) {
  EncFixture f;
  const struct {
    const char16_t* value;
    size_t length;
  } cases[] = {
      {u"", 27}, {u"1234567", 27}, {u"12345678", 48}, {u"123456789012345", 48}, {u"1234567890123456", 70}};
  for (const auto& c : cases) {
    f.S->WriteString(u"k", c.value);
    EXPECT_EQ(f.Enc->GetEncryptedKey(u"k").size(), c.length) << WideToUtf8(c.value);
  }
  f.S->WriteInteger(u"k", 1);
  EXPECT_EQ(f.Enc->GetEncryptedKey(u"k").size(), 27u);
  EXPECT_EQ(f.Enc->GetEncryptedKey(u"missing"), "");
}

TEST(TrsEncryptor, EveryKeyTypeComesBackWithItsOptions) {
  EncFixture f;
  FillTree(*f.S);
  f.S->SetKeyOptions(u"\\vellumix3\\ratio", koNoValueAttribute);
  const Lines before = TreeDump(*f.S);
  for (int i = 0; i < f.S->TotalKeyCount(); ++i) {
    f.S->KeyWrapper().PKeyItem = f.S->KeyItemAt(i);
    f.Enc->EncryptKeys()->Add(f.S->KeyWrapper().FullName());
  }
  f.S->Save();

  // During the save: a buffer key holds the text as bytes, every other key is a string.
  for (const std::string& line : f.Data->DuringSave) {
    if (line[0] == '[') continue;
    const bool blob = line.find("blob") != std::string::npos;
    EXPECT_NE(line.find(blob ? " kvBuffer " : " kvString "), std::string::npos) << line;
  }
  EXPECT_EQ(TreeDump(*f.S), before);
}

TEST(TrsEncryptor, DecryptionLeavesKeysThatAreNotEncryptedAlone) {
  EncFixture f;
  const RawBytes oneByte = SealWith(*f.Enc, "\x03");
  const RawBytes shortInteger = SealWith(*f.Enc, RawBytes("\x03\x00\x01\x02", 4));
  const RawBytes typeEleven = SealWith(*f.Enc, RawBytes("\x0B\x00\x01\x02\x03\x04\x05\x06\x07\x08", 10));
  const struct {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"plain text with a space", u"not base64"},
      {"base64 of no cipher buffer", u"YWJjZGVm"},
      {"one byte record", AsciiToWide(rsBase64Encode(oneByte))},
      {"integer payload of 2 bytes", AsciiToWide(rsBase64Encode(shortInteger))},
      {"type code 11", AsciiToWide(rsBase64Encode(typeEleven))},
      {"non-ASCII", u"\u00E9\u00E9\u00E9\u00E9"},
  };
  for (const auto& c : cases) {
    f.S->WriteString(u"\\k", c.text);
    f.Enc->DoDecryptKey(u"\\k");
    EXPECT_EQ(f.S->KeyType(u"\\k"), kvString) << c.name;
    EXPECT_EQ(f.S->ReadString(u"\\k", u""), c.text) << c.name;
  }
  f.S->WriteInteger(u"\\i", 5);
  f.Enc->DoDecryptKey(u"\\i");
  EXPECT_EQ(f.S->ReadInteger(u"\\i", 0), 5);
  f.Enc->DoDecryptKey(u"\\missing");
  EXPECT_FALSE(f.S->KeyExist(u"\\missing"));
}

TEST(TrsEncryptor, KeyWithAnUnknownTypeCodeIsNotEncrypted) {
  EncFixture f;
  f.S->WriteString(u"\\odd", u"text");
  f.S->SetKeyType(u"\\odd", 12);
  f.Enc->EncryptKeys()->Add(u"\\odd");
  f.S->Save();
  EXPECT_EQ(f.Data->DuringSave, (Lines{"\\odd kv12 ?|0"}));
  f.S->SetKeyType(u"\\odd", kvString);
  EXPECT_EQ(f.S->ReadString(u"\\odd", u""), u"text");
}

TEST(TrsEncryptor, PathThatNamesNothingIsSkipped) {
  EncFixture f;
  f.S->WriteString(u"\\a\\k", u"v");
  f.Enc->EncryptKeys()->Add(u"\\nothing\\here");
  f.Enc->EncryptKeys()->Add(u"nothing");
  f.S->Save();
  EXPECT_EQ(f.Data->DuringSave, (Lines{"[a]", "\\a\\k kvString v|0"}));
}

// ---- Listed sections ------------------------------------------------------------------------------

TEST(TrsEncryptor, ListedSectionPathWithATrailingSeparator) {
  EncFixture f;
  f.S->WriteString(u"\\Opts\\a", u"1");
  f.S->WriteInteger(u"\\Opts\\sub\\b", 2);
  f.S->WriteString(u"\\Other\\c", u"3");
  const Lines before = TreeDump(*f.S);
  f.Enc->EncryptKeys()->Add(u"Opts/");
  f.S->SetRootSection(u"Other");  // section paths are taken from the top
  f.S->Save();

  ASSERT_EQ(f.Data->DuringSave.size(), 4u);
  EXPECT_EQ(f.Data->DuringSave[0], "[Opts]");
  EXPECT_EQ(f.Data->DuringSave[1], "[Other]");
  EXPECT_EQ(f.Data->DuringSave[2].rfind("\\Opts\\ kvBuffer ", 0), 0u) << f.Data->DuringSave[2];
  // The section's subtree is made anew, so its keys may stand elsewhere in the key table.
  EXPECT_EQ(Sorted(TreeDump(*f.S)), Sorted(before));

  // And from the medium.
  EncFixture g;
  g.Enc->EncryptKeys()->Add(u"Opts/");
  g.Data->Medium = f.Data->Medium;
  g.S->Load();
  EXPECT_EQ(Sorted(TreeDump(*g.S)), Sorted(before));
}

// Decryption walks the list backwards, so a key listed before its listed section comes back too.
TEST(TrsEncryptor, NestedListedItemsComeBackPlain) {
  for (bool keyFirst : {true, false}) {
    EncFixture f;
    f.S->WriteString(u"\\Opts\\k", u"inner");
    f.S->WriteString(u"\\Opts\\j", u"other");
    const Lines before = TreeDump(*f.S);
    f.Enc->EncryptKeys()->Add(keyFirst ? u"\\Opts\\k" : u"\\Opts");
    f.Enc->EncryptKeys()->Add(keyFirst ? u"\\Opts" : u"\\Opts\\k");
    f.S->Save();
    EXPECT_EQ(f.Data->DuringSave.size(), 2u) << keyFirst;
    EXPECT_EQ(TreeDump(*f.S), before) << keyFirst;
  }
}

// A listed section that can't be written as a section stream fails the save; what was
// encrypted before it is plain again.
TEST(TrsEncryptor, FailedEncryptionLeavesThePlainTree) {
  EncFixture f;
  f.S->WriteInteger(u"\\a", 1);
  f.S->WriteString(u"\\Opts\\" + WideString(256, u'n'), u"x");
  const Lines before = TreeDump(*f.S);
  f.Enc->EncryptKeys()->Add(u"\\a");
  f.Enc->EncryptKeys()->Add(u"\\Opts");
  const std::string message = RaisedMessage([&] { f.S->Save(); });
  EXPECT_EQ(message.rfind("Storage library error: Can't save section \"\\Opts\" to stream: name \"nnn", 0),
            0u)
      << message;
  EXPECT_EQ(f.Data->Saves, 0);
  EXPECT_EQ(TreeDump(*f.S), before);
}

TEST(TrsEncryptor, SectionWithoutItsKeyOrDamagedIsHandled) {
  EncFixture f;
  f.S->WriteString(u"\\Opts\\a", u"1");
  f.Enc->DoDecryptSection(u"Opts");  // no empty-named key: unchanged
  EXPECT_EQ(TreeDump(*f.S), (Lines{"[Opts]", "\\Opts\\a kvString 1|0"}));

  f.S->WriteBuffer(u"\\Opts\\", "garbage", 7);
  const Lines loaded = TreeDump(*f.S);
  EXPECT_EQ(MessageOf<TrsDecryptError>([&] { f.Enc->DoDecryptSection(u"Opts"); }),
            "Storage library error: Can't decrypt section \"\\Opts\".");
  EXPECT_EQ(TreeDump(*f.S), loaded);

  const RawBytes notAStream = SealWith(*f.Enc, "\x05\0\0\0\0\0\0\0");  // five sections announced
  f.S->WriteBuffer(u"\\Opts\\", notAStream.data(), static_cast<int>(notAStream.size()));
  const Lines loaded2 = TreeDump(*f.S);
  EXPECT_EQ(MessageOf<TrsDecryptError>([&] { f.Enc->DoDecryptSection(u"/Opts/"); }),
            "Storage library error: Can't load section \"/Opts\" from stream.");
  EXPECT_EQ(TreeDump(*f.S), loaded2);
}

// A decrypted record followed by more bytes is no section stream an encryption produced.
TEST(TrsEncryptor, DecryptedBytesBeyondTheRecordAreRefused) {
  EncFixture f;
  const RawBytes padded = SealWith(*f.Enc, RawBytes(12, '\0'));  // an empty record and 4 bytes more
  f.S->WriteBuffer(u"\\", padded.data(), static_cast<int>(padded.size()));
  EXPECT_EQ(RaisedMessage([&] { f.Enc->DoDecryptAll(); }),
            "Storage library error: Can't load section \"\" from stream.");
  EXPECT_EQ(f.S->TotalKeyCount(), 1);

  const RawBytes exact = SealWith(*f.Enc, RawBytes(8, '\0'));  // an empty record
  f.S->WriteBuffer(u"\\", exact.data(), static_cast<int>(exact.size()));
  f.Enc->DoDecryptAll();
  EXPECT_EQ(f.S->TotalKeyCount(), 0);
}

// ---- Value texts ------------------------------------------------------------------------------------

TEST(TrsEncryptor, ValueTextsRoundTrip) {
  EncFixture f;
  EXPECT_EQ(f.Enc->GetEncryptedValue(u""), u"");
  EXPECT_EQ(f.Enc->GetDecryptedValue(u""), u"");
  EXPECT_EQ(f.Enc->GetDecryptedValue(u"not base64!"), u"");
  for (const char16_t* text : {u"x", u"1234567", u"12345678", u"Gr\u00FC\u00DFe \U0001F600", u"a b\r\nc\t"}) {
    const WideString sealed = f.Enc->GetEncryptedValue(text);
    EXPECT_EQ(sealed.find(u'='), WideString::npos);
    EXPECT_EQ(f.Enc->GetDecryptedValue(sealed), text);
  }
  const WideString longText(1000, u'\u0416');
  EXPECT_EQ(f.Enc->GetDecryptedValue(f.Enc->GetEncryptedValue(longText)), longText);
}

TEST(TrsEncryptor, IsSameEncryptedKey) {
  EncFixture f;
  EXPECT_FALSE(f.Enc->IsSameEncryptedKey(u"\\missing", u"x"));
  f.S->WriteString(u"\\pw", u"secret");
  f.Enc->DoEncryptKey(u"\\pw");
  EXPECT_TRUE(f.Enc->IsSameEncryptedKey(u"\\pw", u"secret"));
  EXPECT_FALSE(f.Enc->IsSameEncryptedKey(u"\\pw", u"Secret"));
  f.Enc->SetKey(u"another key");
  EXPECT_FALSE(f.Enc->IsSameEncryptedKey(u"\\pw", u"secret"));
}

TEST(TrsEncryptor, WithoutAStorageNothingHappens) {
  TrsAesEncryptor e(nullptr);
  e.SetEncryptAll(true);
  e.DoEncrypt();
  e.DoDecrypt();
  e.DoEncryptKey(u"k");
  EXPECT_EQ(e.GetEncryptedKey(u"k"), "");
  EXPECT_EQ(e.GetDecryptedKey(u"k"), "");
  EXPECT_FALSE(e.IsSameEncryptedKey(u"k", u"x"));
  EXPECT_EQ(e.GetDecryptedValue(e.GetEncryptedValue(u"x")), u"x");
}

// ---- Through the XML storage data -------------------------------------------------------------------

namespace {

// A storage on XML storage data whose document is a byte string.
struct XmlEncrypted {
  TComponent Owner{nullptr};
  TrsXMLData* Data = new TrsXMLData(&Owner);
  TrsAesEncryptor* Enc = MakeAes(&Owner);
  TrsStorage* S = new TrsStorage(&Owner);
  std::string Document;

  XmlEncrypted() {
    Enc->SetEncryptAll(true);
    S->SetStorageData(Data);
    S->SetEncryptor(Enc);
    Data->SetOnLoadFromStream([this](TObject*, TStream* stream, bool&) {
      stream->WriteBuffer(Document.data(), static_cast<int64_t>(Document.size()));
    });
    Data->SetOnSaveToStream([this](TObject*, TStream* stream, bool&) {
      Document.assign(static_cast<size_t>(stream->Size()), '\0');
      stream->ReadBuffer(Document.data(), static_cast<int64_t>(Document.size()));
    });
  }
};

}  // namespace

// Through the encrypted buffer the key types survive exactly, which plain XML text can't promise.
TEST(TrsEncryptor, EncryptedXmlRoundTrip) {
  XmlEncrypted a;
  FillTree(*a.S);
  a.S->SetKeyOptions(u"\\vellumix3\\count", 0);
  a.S->Save();
  const Lines saved = TreeDump(*a.S);
  EXPECT_EQ(a.Document.find("vellumix3"), std::string::npos);  // nothing of the tree in clear
  EXPECT_NE(a.Document.find("<>"), std::string::npos);

  XmlEncrypted b;
  b.Document = a.Document;
  b.S->Load();
  EXPECT_EQ(TreeDump(*b.S), saved);
  // Saved again, the same key gives the same document.
  b.S->Save();
  EXPECT_EQ(b.Document, a.Document);
}
