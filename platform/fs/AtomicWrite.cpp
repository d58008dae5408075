// The atomic writer: the same steps on every platform, through TFileSystem.
#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Files.h"

namespace vlmx {

TAtomicFileWriter::TAtomicFileWriter(TFileSystem& fs, const WideString& path, const TNewFileAccess& access)
    : FFs(fs), FPath(path), FAccess(access) {
  TFileTarget target;
  if (const uint32_t error = FFs.Resolve(path, target)) Fail(error);
  FTargetPath = target.Path;
  if (target.Kind == TFileKind::fkDevice) {
    // A device or a pipe has no folder to stage in: it gets the bytes as they are.
    if (const uint32_t error = FFs.OpenExisting(FTargetPath, FFile)) Fail(error);
  } else {
    // A target that may not be replaced is refused before anything is written.
    uint32_t mode = 0;
    if (const uint32_t error = FFs.ModeFor(FTargetPath, FAccess, mode)) Fail(error);
    if (const uint32_t error = FFs.CreateTemp(FTargetPath, FTempPath, FFile)) Fail(error);
  }
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (FFile) FFile->Close();
  FFile.reset();
  if (!FDone && !FTempPath.empty()) FFs.Remove(FTempPath);
}

void TAtomicFileWriter::Fail(uint32_t error) {
  FDone = true;
  if (FFile) FFile->Close();
  FFile.reset();
  if (!FTempPath.empty()) FFs.Remove(FTempPath);
  throw EFCreateError(u"Cannot create file \"" + FPath + u"\". " + SysErrorMessage(error));
}

void TAtomicFileWriter::Append(const void* data, size_t size) {
  if (FDone || !FFile) return;
  if (const uint32_t error = FFile->Append(data, size)) Fail(error);
}

void TAtomicFileWriter::Prepare() {
  if (FDone || FPrepared || !FFile) return;
  const bool staged = !FTempPath.empty();
  uint32_t error = 0;
  if (staged) {
    // The mode of the target as it is now (it may have changed while the file was written).
    uint32_t mode = 0;
    error = FFs.ModeFor(FTargetPath, FAccess, mode);
    if (error == 0) error = FFile->SetMode(mode);
    if (error == 0) error = FFile->Sync();
  }
  const uint32_t closed = FFile->Close();
  FFile.reset();
  if (error == 0) error = closed;
  if (error != 0) Fail(error);
  FPrepared = true;
}

void TAtomicFileWriter::Commit() {
  Prepare();
  if (FDone || !FPrepared) return;
  const bool staged = !FTempPath.empty();
  if (staged) {
    if (const uint32_t error = FFs.Rename(FTempPath, FTargetPath)) Fail(error);
  }
  FDone = true;
  // A failure here leaves the new file in place (only its durability is uncertain): ignored.
  if (staged) FFs.SyncFolderOf(FTargetPath);
}

void WriteFileAtomic(TFileSystem& fs, const WideString& path, const void* data, size_t size,
                     const TNewFileAccess& access) {
  TAtomicFileWriter writer(fs, path, access);
  writer.Append(data, size);
  writer.Commit();
}

void WriteFileAtomic(const WideString& path, const void* data, size_t size, const TNewFileAccess& access) {
  WriteFileAtomic(DefaultFileSystem(), path, data, size, access);
}

}  // namespace vlmx
