// The atomic writer: the same steps on every platform, through TFileSystem.
#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Files.h"

namespace {

[[noreturn]] void RaiseCreate(const WideString& path, uint32_t error) {
  throw EFCreateError(u"Cannot create file \"" + path + u"\". " + SysErrorMessage(error));
}

// Writes, then closes; the first error.
uint32_t WriteAndClose(TWritableFile& file, const void* data, size_t size, bool sync) {
  uint32_t error = file.Append(data, size);
  if (error == 0 && sync) error = file.Sync();
  const uint32_t closed = file.Close();
  return error != 0 ? error : closed;
}

}  // namespace

void WriteFileAtomic(TFileSystem& fs, const WideString& path, const void* data, size_t size) {
  TFileTarget target;
  if (const uint32_t error = fs.Resolve(path, target)) RaiseCreate(path, error);
  std::unique_ptr<TWritableFile> file;

  if (target.Kind == TFileKind::fkDevice) {
    // A device or a pipe has no folder to stage in: it gets the bytes as they are.
    uint32_t error = fs.OpenExisting(target.Path, file);
    if (error == 0) error = WriteAndClose(*file, data, size, false);
    if (error != 0) RaiseCreate(path, error);
    return;
  }

  WideString temp;
  if (const uint32_t error = fs.CreateTemp(target.Path, temp, file)) RaiseCreate(path, error);
  uint32_t error = WriteAndClose(*file, data, size, true);
  if (error == 0) error = fs.Rename(temp, target.Path);
  if (error != 0) {
    fs.Remove(temp);
    RaiseCreate(path, error);
  }
  // A failure here leaves the new file in place (only its durability is uncertain): ignored.
  fs.SyncFolderOf(target.Path);
}

void WriteFileAtomic(const WideString& path, const void* data, size_t size) {
  WriteFileAtomic(DefaultFileSystem(), path, data, size);
}
