// TrsStreamData: the data file's full path, the load and save sequences, the embedded file and
// the output staging buffer.
#include "storage/file/rsStreamData.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/components/Filer.h"
#include "platform/core/AtomicFileStream.h"
#include "platform/core/Coding.h"
#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "storage/core/rsStorage.h"
#include "storage/file/rsLZRWCompression.h"

namespace vlmx {

// Finds where a component's document lives (a disk file, the embedded file or a handler's stream)
// and carries it there and back. DoLoad picks a source and hands it to LoadFromStream, and DoSave
// hands SaveToStream a target; here both only aim FCurStream at that stream. The BufferWrite
// methods stage output in Buffer and pass it on to FCurStream, so BufferFlush has to run before a
// save's stream is committed. FInternalFile holds the embedded file expanded, while its persisted
// form is compressed.
TrsStreamData::TrsStreamData(TComponent* owner)
    : TrsStorageData(owner),
      FInternalFile(std::make_unique<TMemoryStream>()),
      FStream(std::make_unique<TMemoryStream>()) {}

TrsStreamData::~TrsStreamData() = default;

void TrsStreamData::Publish(TPublished<TrsStreamData>& p) {
  p.Property(u"FileDir", &TrsStreamData::FileDir, &TrsStreamData::SetFileDir).Default(fdApplication);
  p.Property(u"FileName", &TrsStreamData::FileName, &TrsStreamData::SetFileName);
  p.Property(u"InternalFileLoad", &TrsStreamData::InternalFileLoad, &TrsStreamData::SetInternalFileLoad)
      .Default(iflNone);
  p.Property(u"InternalFileName", &TrsStreamData::InternalFileName, &TrsStreamData::SetInternalFileName);
  p.Property(u"Options", &TrsStreamData::Options, &TrsStreamData::SetOptions)
      .Default(TrsStreamDataOptions{doAutoName});
  p.Property(u"OnLoadFromStream", &TrsStreamData::FOnLoadFromStream);
  p.Property(u"OnSaveToStream", &TrsStreamData::FOnSaveToStream);
}

// ---- Properties -----------------------------------------------------------------------------

void TrsStreamData::SetFileName(const WideString& value) {
  if (value == FFileName) return;
  FFileName = value;
  if (!InState(csDesigning)) return;
  if (!ExtractFileDrive(value).empty() && !ExtractFilePath(value).empty() && FFileDir != fdCustom)
    FFileDir = fdCustom;
  if (!ExtractFileName(value).empty()) FOptions.Exclude(doAutoName);
}

// Setting the current name again returns at once, so a file changed on disk is not reread that
// way. An empty name or a missing file drops the embedded bytes along with the name.
void TrsStreamData::SetInternalFileName(const WideString& value) {
  if (value == FInternalFileName) return;
  if (!value.empty() && FileExists(value)) {
    // Loaded before the name is stored: if reading raises, FInternalFileName keeps its old value.
    FInternalFile->LoadFromFile(value);
    FInternalFile->SetPosition(0);
    FInternalFileName = value;
    if (InState(csDesigning) && FInternalFileLoad == iflNone) FInternalFileLoad = iflNoRealFile;
  } else {
    FInternalFile->Clear();
    FInternalFileName.clear();
    if (InState(csDesigning)) FInternalFileLoad = iflNone;
  }
}

// Joins folder, name and extension, each chosen on its own. With fdApplication, doAutoName, an
// executable app.exe and FFileName "data/x.ini", the result is the executable's folder, then
// "data/", then "app.ini": doAutoName replaces only the name, not the subfolder or extension.
WideString TrsStreamData::FullFileName() const {
  // Linux's drive part, the root "/", begins a full path: its folder stands whatever FileDir
  // says. Any other drive contributes only the name part.
  const TrsStreamFileDir fileDir = ExtractFileDrive(FFileName) == u"/" ? fdCustom : FFileDir;
  WideString result;
  switch (fileDir) {
    case fdCustom:
      result = ExtractFilePath(FFileName);
      break;
    case fdApplication:
      result = ExecutableDir();
      break;
    case fdWindows:
      result = WindowsDir();
      break;
    case fdUserProfile:
      result = UserAppDataDir();
      break;
  }
  result = IncludeTrailingPathDelimiter(result);
  // A folder in FFileName without a drive is relative to the chosen directory. For fdCustom it is
  // already the result and must not be added twice.
  if (fileDir != fdCustom && !FFileName.empty() && ExtractFileDrive(FFileName).empty()) {
    result += ExtractFilePath(FFileName);
    result = IncludeTrailingPathDelimiter(result);
  }
  WideString name =
      FOptions.Contains(doAutoName) ? ExtractFileName(ExecutablePath()) : ExtractFileName(FFileName);
  // The folder part already ends with a delimiter, so leading ones are cut from the name; a name
  // of delimiters alone becomes empty.
  const size_t lead = name.find_first_not_of(PathDelimiter());
  name.erase(0, lead == WideString::npos ? name.size() : lead);
  result += name;
  const WideString ext = ExtractFileExt(FFileName);
  return ChangeFileExt(result, ext.empty() ? FExtension : ext);
}

// Creates each level from the outermost in, as a folder needs its parent first. For "C:\a\b" the
// cut after "C:" is skipped, then "C:\a" and, at the end of the string, "C:\a\b" are created.
// Levels that exist are tried too, and no result is looked at.
void TrsStreamData::CreateFileDirectories(const WideString& path) {
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != u'\\' && path[i] != u'/') continue;
    if (i == 0 || path[i - 1] == u':') continue;
    CreateDir(path.substr(0, i));
  }
}

// ---- The persisted embedded file --------------------------------------------------------------

void TrsStreamData::DefineProperties(TFiler& filer) {
  TrsStorageData::DefineProperties(filer);
  // The last argument offers the property for writing only when there are embedded bytes.
  filer.DefineBinaryProperty(
      u"InternalFile", [this](TStream& stream) { ReadInternalFile(stream); },
      [this](TStream& stream) { WriteInternalFile(stream); }, FInternalFile->Size() > 0);
}

void TrsStreamData::WriteInternalFile(TStream& stream) {
  TMemoryStream packed;
  // CompressStream reads from the current position, so the stream is rewound to pack the whole
  // file and its position is put back afterwards.
  const int64_t position = FInternalFile->Position();
  FInternalFile->SetPosition(0);
  CompressStream(*FInternalFile, packed);
  FInternalFile->SetPosition(position);
  // The length is 32 bits, like the binary value that carries it.
  if (packed.Size() > INT32_MAX - 6) throw EWriteError(u"Stream write error");
  // The header is two bytes of 1 and the packed length, little-endian: 300 packed bytes give 01 01
  // 2C 01 00 00. The 6 subtracted in the check above leaves room for it.
  uint8_t head[6] = {1, 1};
  StoreLE<uint32_t>(head + 2, static_cast<uint32_t>(packed.Size()));
  stream.WriteBuffer(head, sizeof head);
  stream.WriteBuffer(packed.Memory(), packed.Size());
}

void TrsStreamData::ReadInternalFile(TStream& stream) {
  uint8_t head[6];
  stream.ReadBuffer(head, sizeof head);  // the two leading bytes are not looked at
  const int64_t n = LoadLE<uint32_t>(head + 2);
  TMemoryStream packed;
  if (n > 0) packed.CopyFrom(stream, n);
  packed.SetPosition(0);
  // Expanded apart first, so that a malformed block raises while FInternalFile still has its
  // former contents.
  TMemoryStream expanded;
  DecompressStream(packed, expanded);
  *FInternalFile = std::move(expanded);
  FInternalFile->SetPosition(0);
}

// ---- Load and save --------------------------------------------------------------------------

void TrsStreamData::LoadFromStream(TStream& stream) { FCurStream = &stream; }

void TrsStreamData::SaveToStream(TStream& stream) { FCurStream = &stream; }

// A handler takes over the load unless it sets doStandard. If no source has any bytes, such as a
// missing file with iflNone, LoadFromStream is not called at all.
void TrsStreamData::DoLoad() {
  FStream->Clear();
  bool doStandard = !FOnLoadFromStream;
  if (FOnLoadFromStream) FOnLoadFromStream(this, FStream.get(), doStandard);
  TMemoryStream* source = FStream.get();
  if (doStandard) {
    const WideString fileName = FullFileName();
    const bool exists = FileExists(fileName);
    if (FInternalFileLoad == iflAlways || (FInternalFileLoad == iflNoRealFile && !exists)) {
      source = FInternalFile.get();
    } else if (exists) {
      TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
      FStream->Clear();
      FStream->LoadFromStream(file);  // read straight into memory of the file's size
    }
  }
  source->SetPosition(0);
  if (source->Size() > 0) {
    // Frees the file's bytes when the block is left, also by an exception. The embedded file is
    // excluded because clearing it would lose it for later loads and saves, and so is a stream the
    // handler supplied itself.
    struct Release {
      TMemoryStream* Source;
      bool Active;
      ~Release() {
        if (Active) Source->Clear();
      }
    } release{source, doStandard && source != FInternalFile.get()};
    LoadFromStream(*source);
  }
}

void TrsStreamData::DoSave() {
  // A set FSaveTarget takes precedence over both the handler and the file.
  if (FSaveTarget) {
    SaveToStream(*FSaveTarget);
    return;
  }
  if (!FOnSaveToStream) {
    // Written as it is produced, into the atomic writer's temporary file: the document is never
    // held whole in memory.
    const WideString fileName = FullFileName();
    if (FOptions.Contains(doAutoCreateDir)) CreateFileDirectories(ExtractFilePath(fileName));
    TAtomicFileStream file(fileName, TNewFileAccess::Private());
    SaveToStream(file);
    // Reached only if SaveToStream returns normally; an exception skips the commit.
    file.Commit();
    return;
  }
  FStream->Clear();
  SaveToStream(*FStream);
  FStream->SetPosition(0);
  // False here, since a handler is set: the file is written only if the handler turns it to true,
  // and then with whatever FStream holds by that time.
  bool doStandard = !FOnSaveToStream;
  if (FOnSaveToStream) FOnSaveToStream(this, FStream.get(), doStandard);
  if (!doStandard) return;
  const WideString fileName = FullFileName();
  if (FOptions.Contains(doAutoCreateDir)) CreateFileDirectories(ExtractFilePath(fileName));
  WriteFileAtomic(fileName, FStream->Memory(), static_cast<size_t>(FStream->Size()),
                  TNewFileAccess::Private());
}

// ---- Output staging -------------------------------------------------------------------------

void TrsStreamData::WriteStraight(const void* data, size_t size) {
  if (size > 0) FCurStream->WriteBuffer(data, static_cast<int64_t>(size));
}

// BufferStart is the 1-based place of the next free byte: 1 means empty, and 11 means 10 bytes are
// staged.
void TrsStreamData::BufferFlush() {
  if (BufferStart >= 2) WriteStraight(Buffer, static_cast<size_t>(BufferStart - 1));
  BufferStart = 1;
}

void TrsStreamData::BufferWriteChar(WideChar c) {
  if (BufferStart > BufferSize - 3) BufferFlush();
  StoreLE<uint16_t>(Buffer + (BufferStart - 1), c);
  BufferStart += 2;
}

void TrsStreamData::BufferWriteChars(const WideChar* chars, size_t count) {
  BufferWriteWide(WideStringView(chars, count));
}

void TrsStreamData::BufferWriteWide(WideStringView text) {
  const size_t n = text.size() * 2;
  // Text too long for the buffer meets this condition too, whatever BufferStart is, so the staged
  // bytes are out before the direct write below.
  if (n + static_cast<size_t>(BufferStart) > BufferSize - 1) BufferFlush();
  if (n < BufferSize - 1) {
    StoreUtf16LE(Buffer + (BufferStart - 1), text);
    BufferStart += static_cast<int32_t>(n);
  } else {
    const RawBytes bytes = WideToUtf16LE(text);
    WriteStraight(bytes.data(), n);
  }
}

void TrsStreamData::BufferWriteAnsi(std::string_view text) {
  if (text.empty()) return;
  const size_t n = text.size();
  if (n + static_cast<size_t>(BufferStart) > BufferSize - 1) BufferFlush();
  if (n < BufferSize) {
    std::memcpy(Buffer + (BufferStart - 1), text.data(), n);
    BufferStart += static_cast<int32_t>(n);
  } else {
    WriteStraight(text.data(), n);
  }
}

void TrsStreamData::BufferWriteFormat(int32_t estimate, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Writing to the stream can raise, and va_end has to run on that path as well.
  try {
    BufferWriteFormatV(estimate, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

// The estimate only decides whether to flush first and try in place; a wrong one costs a second
// formatting, never text.
void TrsStreamData::BufferWriteFormatV(int32_t estimate, const char* format, va_list args) {
  if (int64_t{estimate} + BufferStart > BufferSize - 1) BufferFlush();
  if (estimate < BufferSize) {
    // Formatted in place when it fits the room left (vsnprintf always stops there).
    const size_t room = static_cast<size_t>(BufferSize - (BufferStart - 1));
    va_list copy;
    // vsnprintf uses up the list it is given, so each trial gets a copy and args stays fresh for
    // the last call.
    va_copy(copy, args);
    char* at = reinterpret_cast<char*>(Buffer + (BufferStart - 1));
    // vsnprintf needs one byte for its terminator: the last byte of the room is not used.
    const int n = std::vsnprintf(at, room, format, copy);
    va_end(copy);
    if (n < 0) return;
    // A result equal to room was cut by the terminator. BufferStart has not moved then, so the
    // partial text is not part of what gets flushed.
    if (static_cast<size_t>(n) < room) {
      BufferStart += n;
      return;
    }
  }
  // Longer than the estimate said, or than the buffer: formatted apart, after what is staged.
  va_list copy;
  va_copy(copy, args);
  // With no buffer, vsnprintf only measures; the string then gets one byte more for the
  // terminator, which the resize removes again.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  BufferFlush();
  WriteStraight(text.data(), text.size());
}

}  // namespace vlmx
