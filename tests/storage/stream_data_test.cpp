// File-backed storage data: the full file name, loading and saving with the stream handlers, the
// embedded file, the atomic save and the output staging buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "../platform/FileTestSupport.h"
#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "storage/core/rsStorage.h"
#include "storage/file/rsStreamData.h"

using namespace vlmx;

namespace {

// A format for the tests: the document is the text of the key "\doc", as 8-bit bytes.
class TDocData : public TrsStreamData {
 public:
  // FExtension is set directly, so a test can choose the default extension, even an empty one,
  // before any name is given.
  explicit TDocData(TComponent* owner, const char16_t* extension = u".xml") : TrsStreamData(owner) {
    FExtension = extension;
  }
  // Counts the calls of LoadFromStream, so a test can tell a document that was parsed from a load
  // that found nothing to parse.
  int Parses = 0;
  bool FailWriting = false;

  void LoadFromStream(TStream& stream) override {
    TrsStreamData::LoadFromStream(stream);
    ++Parses;
    RawBytes bytes(static_cast<size_t>(stream.Size()), '\0');
    // Whoever filled the stream may have left its position at the end; the read below needs all
    // Size() bytes from the start.
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    Storage()->WriteString(u"\\doc", Win1252ToWide(bytes));
  }
  // The text is staged and then flushed. Without the closing flush, a document shorter than the
  // staging buffer would never reach the stream.
  void SaveToStream(TStream& stream) override {
    TrsStreamData::SaveToStream(stream);
    BufferReset();
    BufferWriteAnsi(WideToWin1252(Storage()->ReadString(u"\\doc", u"")));
    // Thrown after staging but before the flush, so the save breaks off with the document only
    // partly handed over.
    if (FailWriting) throw EWriteError(u"format failed");
    BufferFlush();
  }
};

// Owner frees Data and S. The member order matters: Owner must exist before the two are created
// with it, and Dir, declared first, is destroyed last, after the components that use its files.
struct FileFixture {
  TempDir Dir;
  TComponent Owner{nullptr};
  TDocData* Data = new TDocData(&Owner);
  TrsStorage* S = new TrsStorage(&Owner);
  // doAutoName is on by default and would replace "data.xml" with the program's name, so the
  // options are cleared. With fdCustom the full path of the temporary folder stands as given.
  FileFixture() {
    Data->SetFileDir(fdCustom);
    Data->SetOptions({});
    Data->SetFileName(Dir.File("data.xml"));
    S->SetStorageData(Data);
    S->SetOptions({});
  }
  // The default "(none)" tells a missing key from a document that was loaded but is empty.
  std::string Doc() { return WideToUtf8(S->ReadString(u"\\doc", u"(none)")); }
};

WideString Join(const WideString& dir, const WideString& rest) {
  return IncludeTrailingPathDelimiter(dir) + rest;
}

}  // namespace

// ---- The full file name ---------------------------------------------------------------------

TEST(TrsStreamData, FullFileNameForms) {
  const WideString exeName = ExtractFileName(ExecutablePath());
  const WideString sep(1, PathDelimiter());
  struct Case {
    TrsStreamFileDir Dir;
    TrsStreamDataOptions Options;
    WideString FileName;
    WideString Expected;
  };
  // With doAutoName the base name comes from the executable, and only the extension is taken from
  // FileName: for a program "t.exe", "x.cfg" gives "t.cfg" and an empty name gives "t.xml".
  // Without it, the default extension is added only when the name has none.
  const Case cases[] = {
      {fdCustom, {}, u"settings.xml", u"settings.xml"},  // relative to the working directory
      {fdCustom, {}, u"settings", u"settings.xml"},
      {fdCustom, {}, u"a.XML", u"a.XML"},  // the extension as written
      {fdCustom, {}, u"sub" + sep + u"a.cfg", u"sub" + sep + u"a.cfg"},
      {fdApplication, {doAutoName}, u"", Join(ExecutableDir(), ChangeFileExt(exeName, u".xml"))},
      {fdApplication, {doAutoName}, u"x.cfg", Join(ExecutableDir(), ChangeFileExt(exeName, u".cfg"))},
      {fdApplication, {}, u"sub" + sep + u"data", Join(ExecutableDir(), u"sub" + sep + u"data.xml")},
      {fdWindows, {}, u"w.ini", Join(WindowsDir(), u"w.ini")},
      {fdUserProfile, {}, u"VLMX3Settings.XML", Join(UserAppDataDir(), u"VLMX3Settings.XML")},
  };
  // One object serves all cases; each case sets folder, options and name again, so nothing carries
  // over from the one before.
  TDocData data(nullptr);
  for (const Case& c : cases) {
    data.SetFileDir(c.Dir);
    data.SetOptions(c.Options);
    data.SetFileName(c.FileName);
    EXPECT_EQ(WideToUtf8(data.FullFileName()), WideToUtf8(c.Expected)) << WideToUtf8(c.FileName);
  }
  TDocData plain(nullptr, u"");  // no default extension
  plain.SetFileDir(fdCustom);
  plain.SetOptions({});
  plain.SetFileName(u"noext");
  EXPECT_EQ(plain.FullFileName(), u"noext");
  EXPECT_EQ(plain.Options(), TrsStreamDataOptions{});
  EXPECT_EQ(TDocData(nullptr).Options(), TrsStreamDataOptions{doAutoName});
  EXPECT_EQ(TDocData(nullptr).FileDir(), fdApplication);
}

TEST(TrsStreamData, ClearedDefaultExtensionLeavesTheNameAsGiven) {
  const WideString sep(1, PathDelimiter());
  // The cases run in order on one object. In "v1.2" the dot belongs to the folder and must not be
  // taken for the start of an extension, so the name has to come back whole.
  const struct {
    WideString Extension, FileName, Expected;
  } cases[] = {
      {u"", u"old", u"old"},
      {u"", u"v1.2" + sep + u"old", u"v1.2" + sep + u"old"},
      {u"", u"old.cfg", u"old.cfg"},
      {u".xml", u"old", u"old.xml"},  // set back, the rule applies again
  };
  TDocData data(nullptr);
  EXPECT_EQ(data.DefaultExtension(), u".xml");
  data.SetFileDir(fdCustom);
  data.SetOptions({});
  for (const auto& c : cases) {
    data.SetDefaultExtension(c.Extension);
    data.SetFileName(c.FileName);
    EXPECT_EQ(WideToUtf8(data.FullFileName()), WideToUtf8(c.Expected)) << WideToUtf8(c.FileName);
  }
}

TEST(TrsStreamData, BareNameWithCustomFolderIsReadFromTheWorkingDirectory) {
  FileFixture f;
  WriteBytes(f.Dir.Path() / "here.xml", "from the working directory");
  // The working directory belongs to the whole process. It is put back straight after the load,
  // before the check and before the fixture removes the folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(f.Dir.Path());
  f.Data->SetFileName(u"here.xml");
  f.S->Load();
  std::filesystem::current_path(previous);
  EXPECT_EQ(f.Doc(), "from the working directory");
}

// ---- Loading and saving ---------------------------------------------------------------------

TEST(TrsStreamData, SaveAndLoadThroughTheFile) {
  FileFixture f;
  f.S->WriteString(u"\\doc", u"caf\u00e9");
  f.S->Save();
  // Windows-1252 stores the accented letter as the single byte E9, so the file has four bytes.
  // Doc() below returns UTF-8, where the same letter takes two.
  EXPECT_EQ(ReadBytes(f.Dir.Path() / "data.xml"), "caf\xE9");
  f.S->Load();
  EXPECT_EQ(f.Doc(), "caf\u00e9");
  EXPECT_EQ(f.Data->Parses, 1);
}

TEST(TrsStreamData, MissingAndEmptyFilesLoadNothing) {
  FileFixture f;
  // A value is written first, so that "(none)" after the load proves that loading clears the tree
  // even when there is no file.
  f.S->WriteString(u"\\doc", u"x");
  f.S->Load();  // no file
  EXPECT_EQ(f.Doc(), "(none)");
  WriteBytes(f.Dir.Path() / "data.xml", "");
  f.S->Load();
  // Neither the missing file nor the one of zero length got as far as LoadFromStream, and neither
  // raised an error.
  EXPECT_EQ(f.Data->Parses, 0);
}

TEST(TrsStreamData, LoadHandlerCanTakeOverTheStream) {
  FileFixture f;
  WriteBytes(f.Dir.Path() / "data.xml", "file");
  TStream* handed = nullptr;
  // doStandard arrives false. Left so, the bytes the handler wrote are the document and the file
  // on disk is ignored.
  f.Data->SetOnLoadFromStream([&](TObject* sender, TStream* stream, bool& doStandard) {
    EXPECT_EQ(sender, f.Data);
    EXPECT_FALSE(doStandard);
    handed = stream;
    stream->WriteBuffer("handler", 7);
  });
  f.S->Load();
  EXPECT_EQ(f.Doc(), "handler");
  EXPECT_EQ(handed->Size(), 7);  // left in the working stream
  // With doStandard set to true, the file's four bytes replace the handler's seven; they are not
  // appended to them.
  f.Data->SetOnLoadFromStream([](TObject*, TStream* stream, bool& doStandard) {
    stream->WriteBuffer("handler", 7);
    doStandard = true;  // the file replaces it
  });
  f.S->Load();
  EXPECT_EQ(f.Doc(), "file");
  EXPECT_EQ(handed->Size(), 0);  // released after a standard load
}

TEST(TrsStreamData, SaveHandlerGetsTheWholeDocumentAndCanKeepItFromTheFile) {
  FileFixture f;
  // 5000 bytes are more than the staging buffer holds, so receiving them all shows that the
  // document is complete before the handler is called.
  f.S->WriteString(u"\\doc", WideString(5000, u'd'));
  std::string received;
  f.Data->SetOnSaveToStream([&](TObject*, TStream* stream, bool& doStandard) {
    EXPECT_FALSE(doStandard);
    EXPECT_EQ(stream->Position(), 0);
    received.resize(static_cast<size_t>(stream->Size()));
    stream->ReadBuffer(received.data(), stream->Size());
  });
  f.S->Save();
  EXPECT_EQ(received, std::string(5000, 'd'));
  EXPECT_FALSE(std::filesystem::exists(f.Dir.Path() / "data.xml"));
  // The handler leaves the stream unread and only asks for the standard step, which then writes
  // the same document to the file.
  f.Data->SetOnSaveToStream([](TObject*, TStream*, bool& doStandard) { doStandard = true; });
  f.S->Save();
  EXPECT_EQ(ReadBytes(f.Dir.Path() / "data.xml"), std::string(5000, 'd'));
}

TEST(TrsStreamData, FailedSaveLeavesTheOldFile) {
  FileFixture f;
  WriteBytes(f.Dir.Path() / "data.xml", "old");
  f.S->WriteString(u"\\doc", u"new");
  f.Data->FailWriting = true;
  EXPECT_THROW(f.S->Save(), EWriteError);
  EXPECT_EQ(ReadBytes(f.Dir.Path() / "data.xml"), "old");
  f.Data->FailWriting = false;
  // The folder "missing" does not exist and doAutoCreateDir is off, so the save must fail instead
  // of creating it.
  f.Data->SetFileName(f.Dir.File("missing") + PathDelimiter() + u"data.xml");
  try {
    f.S->Save();
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_TRUE(IsFileError(e.Message(), u"Cannot create file", f.Data->FullFileName()));
  }
  // The failed saves left the tree as it was, so the same "new" can now be written. SetOptions
  // replaces the whole set, and doAutoName stays off.
  f.Data->SetOptions({doAutoCreateDir});
  f.S->Save();
  EXPECT_EQ(ReadBytes(f.Dir.Path() / "missing" / "data.xml"), "new");
  EXPECT_EQ(f.Dir.Entries().size(), 2u);  // data.xml and the folder: no temporary file left
}

TEST(TrsStreamData, LoadingDeniesOtherWriters) {
  FileFixture f;
  WriteBytes(f.Dir.Path() / "data.xml", "x");
  // The writer itself shares everything, so the refusal can only come from the way Load opens the
  // file: it does not accept another handle with write access.
  TFileStream writer(f.Dir.File("data.xml"), fmOpenReadWrite | fmShareDenyNone);
  EXPECT_THROW(f.S->Load(), EFOpenError);
}

TEST(TrsStreamData, EmbeddedFileReplacesTheRealOne) {
  FileFixture f;
  WriteBytes(f.Dir.Path() / "embedded.bin", "embedded");
  WriteBytes(f.Dir.Path() / "data.xml", "real");
  // The file is read into memory at once, not at the next load: its 8 bytes are there on the next
  // line.
  f.Data->SetInternalFileName(f.Dir.File("embedded.bin"));
  EXPECT_EQ(f.Data->InternalFile()->Size(), 8);
  EXPECT_EQ(f.Data->InternalFileName(), f.Dir.File("embedded.bin"));
  struct Case {
    TrsInternalFileLoad Mode;
    bool RealFile;
    const char* Expected;
  };
  // Each case creates or removes the real file itself. Since a load replaces the tree, the second
  // case gives "(none)" although the first had loaded "real".
  for (const Case& c :
       {Case{iflNone, true, "real"}, Case{iflNone, false, "(none)"}, Case{iflAlways, true, "embedded"},
        Case{iflNoRealFile, true, "real"}, Case{iflNoRealFile, false, "embedded"}}) {
    if (c.RealFile)
      WriteBytes(f.Dir.Path() / "data.xml", "real");
    else
      std::filesystem::remove(f.Dir.Path() / "data.xml");
    f.Data->SetInternalFileLoad(c.Mode);
    f.S->Load();
    EXPECT_EQ(f.Doc(), c.Expected) << c.Mode << c.RealFile;
  }
  EXPECT_EQ(f.Data->InternalFile()->Size(), 8);  // the embedded copy is kept
  // A name that cannot be found raises no error; it drops the embedded copy and leaves the stored
  // name empty.
  f.Data->SetInternalFileName(f.Dir.File("nothing.bin"));
  EXPECT_EQ(f.Data->InternalFile()->Size(), 0);
  EXPECT_EQ(f.Data->InternalFileName(), u"");
}

TEST(TrsStreamData, CreateFileDirectoriesMakesEveryMissingLevel) {
  TempDir dir;
  const WideString sep(1, PathDelimiter());
  TrsStreamData::CreateFileDirectories(dir.File("a") + sep + u"b" + sep + u"c" + sep);
  TrsStreamData::CreateFileDirectories(dir.File("a") + sep + u"b");  // existing: ignored
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "a" / "b" / "c"));
}

// ---- Output staging -------------------------------------------------------------------------

namespace {
// Makes the staging members public and directs them into a memory stream. BufferStart is the
// 1-based place of the next free byte: 1 means empty, and BufferStart - 1 bytes are waiting.
class TStagingData : public TrsStreamData {
 public:
  TStagingData() : TrsStreamData(nullptr) {
    FCurStream = &Out;
    BufferReset();
  }
  TMemoryStream Out;
  // Shows only what has left the buffer; call BufferFlush first to see everything.
  std::string Written() {
    return std::string(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
  }
  using TrsStreamData::BufferFlush;
  using TrsStreamData::BufferStart;
  using TrsStreamData::BufferWriteAnsi;
  using TrsStreamData::BufferWriteChar;
  using TrsStreamData::BufferWriteChars;
  using TrsStreamData::BufferWriteFormat;
  using TrsStreamData::BufferWriteWide;
};

// Writes the low byte first, whatever the machine's own order: 0x0102 becomes 02 01.
std::string Utf16Bytes(WideStringView text) {
  std::string out;
  for (WideChar c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}
}  // namespace

TEST(TrsStreamData, StagingFlushesAtItsThresholds) {
  TStagingData d;
  d.BufferWriteAnsi(std::string(4000, 'a'));
  d.BufferWriteAnsi(std::string(94, 'b'));  // 94 + 4001 = 4095: still fits
  EXPECT_EQ(d.Out.Size(), 0);
  EXPECT_EQ(d.BufferStart, 4095);
  d.BufferWriteChar(u'\u0102');  // BufferStart above 4093: flushed first
  EXPECT_EQ(d.Out.Size(), 4094);
  // The 4094 waiting bytes went out, then the character's two bytes were staged: 1 + 2 = 3.
  EXPECT_EQ(d.BufferStart, 3);
  d.BufferWriteWide(WideString(2046, u'w'));  // 4092 + 3 = 4095: fits
  EXPECT_EQ(d.Out.Size(), 4094);
  d.BufferWriteAnsi("");
  // The estimate, not the real length, decides about the flush: it says 1, while "42" takes two
  // bytes.
  d.BufferWriteFormat(1, "%d", 42);  // 1 + 4095 > 4095: flushed first
  EXPECT_EQ(d.Out.Size(), 4094 + 4094);
  // The waiting "42" has to go out before the long text, or the order would be lost; that is the 2
  // in the sum below.
  d.BufferWriteWide(WideString(3000, u'x'));  // 6000 bytes: straight to the stream
  EXPECT_EQ(d.Out.Size(), 4094 + 4094 + 2 + 6000);
  d.BufferFlush();
  // A second flush finds the buffer empty and must not write the last bytes again.
  d.BufferFlush();
  EXPECT_EQ(d.Written(), std::string(4000, 'a') + std::string(94, 'b') + "\x02\x01" +
                             Utf16Bytes(WideString(2046, u'w')) + "42" + Utf16Bytes(WideString(3000, u'x')));
}

TEST(TrsStreamData, StagingKeepsTheByteOrderWhateverThePieces) {
  TStagingData d;
  std::string expected;
  // The fixed seed makes a failure repeat on the next run.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    // About one length in eight is drawn from 0 to 8999, beyond the buffer; the others stay below
    // 60 and include zero.
    const int length = static_cast<int>(random() % (random() % 8 == 0 ? 9000 : 60));
    switch (random() % 5) {
      case 0: {
        const WideChar c = static_cast<WideChar>(random());
        d.BufferWriteChar(c);
        expected += Utf16Bytes(WideStringView(&c, 1));
        break;
      }
      case 1: {
        // The letter changes with i, so pieces that are lost or swapped show up in the comparison.
        const WideString text(static_cast<size_t>(length), static_cast<WideChar>(u'A' + i % 26));
        if (i % 2)
          d.BufferWriteWide(text);
        else
          d.BufferWriteChars(text.data(), text.size());
        expected += Utf16Bytes(text);
        break;
      }
      case 2: {
        const std::string text(static_cast<size_t>(length), static_cast<char>('a' + i % 26));
        d.BufferWriteAnsi(text);
        expected += text;
        break;
      }
      default: {
        // Estimates right, too low and too high.
        const std::string text(static_cast<size_t>(length), 'f');
        // The real length is the text plus three signs and the digits of i. For length 10 and i =
        // 42 that is 15, so an added 0 to 4 is too low, 5 is right and more is too high.
        const int32_t estimate = static_cast<int32_t>(random() % 3 == 0 ? 0 : length + random() % 5000);
        d.BufferWriteFormat(estimate, "<%s:%d>", text.c_str(), i);
        expected += "<" + text + ":" + std::to_string(i) + ">";
        break;
      }
    }
    // Checked after every piece, so a position out of range stops the test at the write that
    // caused it.
    ASSERT_GE(d.BufferStart, 1);
    ASSERT_LE(d.BufferStart, 4097);
  }
  d.BufferFlush();
  EXPECT_EQ(d.Written(), expected);
}
