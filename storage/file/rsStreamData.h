// TrsStreamData: the base of the storage back ends that keep the tree in one file. A load reads
// the whole file into memory and hands it to the format's LoadFromStream; a save lets the
// format's SaveToStream write the document into the atomic replace of the file.
//
// Example (a format whose document is the count of keys, "keys=N"):
//   class TCountData : public TrsStreamData {
//    public:
//     explicit TCountData(TComponent* owner) : TrsStreamData(owner) { FExtension = u".count"; }
//     void LoadFromStream(TStream& stream) override {
//       TrsStreamData::LoadFromStream(stream);  // FCurStream = &stream
//       std::string text(static_cast<size_t>(stream.Size()), '\0');
//       stream.SetPosition(0);
//       stream.ReadBuffer(text.data(), stream.Size());
//       Storage()->WriteString(u"\\document", Utf8ToWide(text));  // parse into Storage()
//     }
//     void SaveToStream(TStream& stream) override {
//       TrsStreamData::SaveToStream(stream);
//       BufferReset();
//       BufferWriteAnsi("keys=");
//       BufferWriteFormat(12, "%d", Storage()->TotalKeyCount());
//       BufferFlush();  // nothing reaches the stream before
//     }
//   };
//   TComponent owner(nullptr);
//   auto* data = new TCountData(&owner);
//   data->SetFileDir(fdCustom);
//   data->SetOptions({});
//   data->SetFileName(u"keys");  // "keys.count" in the working directory
//   auto* storage = new TrsStorage(&owner);
//   storage->SetStorageData(data);
//   storage->WriteInteger(u"\\a", 1);
//   storage->Save();
//   storage->Load();
//   if (data->FullFileName() != u"keys.count" || storage->ReadString(u"\\document", u"") != u"keys=1")
//     throw std::logic_error("not as shown");
//
// The file: FullFileName() from FileName, FileDir and Options. Loading opens it read-only,
// denying other writers, and copies it whole; a missing file loads nothing. Saving writes through
// the atomic replace (TAtomicFileStream), the document going to the temporary file as it is
// produced: a failed save raises and leaves the old file whole. The tree holds settings, maybe in
// plain text: a file the save creates is readable by its owner alone (a file replaced keeps its
// permissions). OnLoadFromStream/OnSaveToStream
// may take over the stream (DoStandard left false); with an OnSaveToStream handler the document
// is produced whole in the working stream first, as the handler receives it complete.
// InternalFile is an embedded copy of a data file that replaces the real file on loading as
// InternalFileLoad says.
//
// Output staging: the Buffer* operations append to a 4,096-byte buffer and write it to FCurStream
// when it is full or on BufferFlush; pieces too big for the buffer go to the stream directly. The
// bytes reach the stream in the order they were appended. Nothing is ever written beyond the
// buffer, whatever the estimate given to BufferWriteFormat.
//
// Ownership: the component owns its working stream and InternalFile; FCurStream is not owned.
// No file stays open between operations. Single-threaded.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/Streams.h"
#include "storage/core/rsStorageData.h"

namespace vlmx {

enum TrsStreamDataOption { doAutoName, doAutoCreateDir };
VLMX_ENUM(TrsStreamDataOption, doAutoName, doAutoCreateDir)
using TrsStreamDataOptions = TSet<TrsStreamDataOption>;

enum TrsStreamFileDir { fdCustom, fdApplication, fdWindows, fdUserProfile };
VLMX_ENUM(TrsStreamFileDir, fdCustom, fdApplication, fdWindows, fdUserProfile)

enum TrsInternalFileLoad { iflNone, iflAlways, iflNoRealFile };
VLMX_ENUM(TrsInternalFileLoad, iflNone, iflAlways, iflNoRealFile)

// OnLoadFromStream / OnSaveToStream: the sender, the working stream and DoStandard, which starts
// false: a handler that wants the standard file reading or writing sets it to true.
using TrsStreamEvent = std::function<void(TObject* sender, TStream* stream, bool& doStandard)>;

class TrsStreamData : public TrsStorageData {
  VLMX_CLASS(TrsStreamData, TrsStorageData)

 public:
  explicit TrsStreamData(TComponent* owner);
  ~TrsStreamData() override;

  static void Publish(TPublished<TrsStreamData>& p);

  // The data file: a bare name, a relative path or a full path. In design mode a name with a
  // drive and a directory makes FileDir fdCustom, and a name part removes doAutoName. On Linux a
  // name that begins with '/' has the drive part "/" (platform/fs/FileNames.h).
  const WideString& FileName() const { return FFileName; }
  void SetFileName(const WideString& value);
  // The folder a relative FileName lives in: fdCustom the working directory (or FileName's own
  // directory), fdApplication the program's folder, fdWindows the system folder, fdUserProfile
  // the user's application-data folder.
  TrsStreamFileDir FileDir() const { return FFileDir; }
  void SetFileDir(TrsStreamFileDir value) { FFileDir = value; }
  // doAutoName: the program's own name replaces FileName's name part. doAutoCreateDir: missing
  // directories on the path are created before saving. Default [doAutoName].
  TrsStreamDataOptions Options() const { return FOptions; }
  void SetOptions(TrsStreamDataOptions value) { FOptions = value; }
  // The path actually read and written: the folder FileDir names (for fdCustom FileName's own
  // directory), then for the other FileDirs FileName's directory when it has no drive part,
  // then the name (the program's with doAutoName) and the extension (FileName's, else the
  // default one). A drive part on Windows contributes only the name ("D:\t\a.xml" in the
  // program's folder is "<folder>\a.xml"); on Linux a FileName that begins with '/' is a full
  // path and its folder stands for every FileDir ("/t/a.xml" is "/t/a.xml").
  WideString FullFileName() const;
  // The extension a FileName without one is given, with its dot (".xml" for TrsXMLData, empty
  // here). Empty: such a FileName names the file as it is.
  const WideString& DefaultExtension() const { return FExtension; }
  void SetDefaultExtension(const WideString& value) { FExtension = value; }

  // The embedded copy of a data file.
  TMemoryStream* InternalFile() const { return FInternalFile.get(); }
  // Setting another name loads that file into InternalFile (position 0); a name that is no file
  // empties InternalFile and stores an empty name.
  const WideString& InternalFileName() const { return FInternalFileName; }
  void SetInternalFileName(const WideString& value);
  TrsInternalFileLoad InternalFileLoad() const { return FInternalFileLoad; }
  void SetInternalFileLoad(TrsInternalFileLoad value) { FInternalFileLoad = value; }

  const TrsStreamEvent& OnLoadFromStream() const { return FOnLoadFromStream; }
  void SetOnLoadFromStream(TrsStreamEvent handler) { FOnLoadFromStream = std::move(handler); }
  const TrsStreamEvent& OnSaveToStream() const { return FOnSaveToStream; }
  void SetOnSaveToStream(TrsStreamEvent handler) { FOnSaveToStream = std::move(handler); }
  // A stream that a save writes the document into as it is produced, in place of the file and
  // of OnSaveToStream; none by default. Not owned: the caller keeps it alive while it is set.
  TStream* SaveTarget() const { return FSaveTarget; }
  void SetSaveTarget(TStream* target) { FSaveTarget = target; }

  // The format: parse the whole of stream (from its start) into Storage() / write Storage() into
  // stream. The base only makes stream the current stream; overrides call it first.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);

  // Creates every missing directory on path: at each '\', each '/' and at the end, the text
  // before that point when it is not empty and does not end with ':'. Failures are ignored.
  static void CreateFileDirectories(const WideString& path);

 protected:
  // Load: the working stream emptied, OnLoadFromStream, then (DoStandard) InternalFile or the
  // file's content, and LoadFromStream when there is at least one byte.
  void DoLoad() override;
  // Save: into SaveTarget when set. Otherwise without OnSaveToStream: the directories
  // (doAutoCreateDir), then SaveToStream straight into the atomic replace of FullFileName. With
  // it: SaveToStream into the working stream, OnSaveToStream, then (DoStandard) the directories
  // and the atomic replace.
  void DoSave() override;

  // ---- Output staging --------------------------------------------------------------------
  static constexpr int32_t BufferSize = 4096;
  void BufferReset() { BufferStart = 1; }
  void BufferFlush();
  void BufferWriteChar(WideChar c);                            // low byte, then high byte
  void BufferWriteChars(const WideChar* chars, size_t count);  // as BufferWriteWide
  void BufferWriteWide(WideStringView text);                   // UTF-16LE
  void BufferWriteAnsi(std::string_view text);                 // the bytes as they are
  // printf-style 8-bit text. estimate is the caller's upper bound of its length: it decides
  // when the buffer is flushed first; a longer text still never overruns the buffer.
  [[gnu::format(printf, 3, 4)]] void BufferWriteFormat(int32_t estimate, const char* format, ...);
  void BufferWriteFormatV(int32_t estimate, const char* format, va_list args);

  uint8_t Buffer[BufferSize] = {};  // Buffer[BufferStart - 1] is the next free byte
  int32_t BufferStart = 1;          // 1-based index of the next free byte

  TStream* FCurStream = nullptr;  // the stream being read or written (not owned)
  bool FUnicode = false;          // the format's text encoding; descendants publish it as Unicode
  WideString FExtension;          // default extension with its dot (".xml"); empty here
  WideString FHexStrSeparator;    // kept for descendants; unused here

  // The persisted embedded file: the binary property "InternalFile", stored when InternalFile
  // is not empty. Its value: two bytes 1, 1; N, the length of the compressed data, as 32 bits
  // little-endian; then InternalFile's whole content compressed by CompressStream
  // (rsLZRWCompression). Reading it replaces InternalFile by the expanded bytes, positioned at
  // 0; a value cut short raises EReadError, damaged compressed data TrsException, and either
  // leaves InternalFile as it was.
  void DefineProperties(TFiler& filer) override;

 private:
  void WriteStraight(const void* data, size_t size);
  void ReadInternalFile(TStream& stream);
  void WriteInternalFile(TStream& stream);

  std::unique_ptr<TMemoryStream> FInternalFile;
  WideString FFileName;
  TrsStreamDataOptions FOptions{doAutoName};
  TrsStreamEvent FOnLoadFromStream;
  TrsStreamEvent FOnSaveToStream;
  std::unique_ptr<TMemoryStream> FStream;  // the file's bytes during a load (or a save to a handler)
  TStream* FSaveTarget = nullptr;
  TrsStreamFileDir FFileDir = fdApplication;
  WideString FInternalFileName;
  TrsInternalFileLoad FInternalFileLoad = iflNone;
};

}  // namespace vlmx
