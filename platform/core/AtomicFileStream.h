// TAtomicFileStream: the atomic writer (WriteFileAtomic, platform/fs/Files.h) as a stream, for
// documents written piece by piece rather than held whole in memory.
//
// Example:
//   {
//     TAtomicFileStream out(u"document.txt");  // resolves the path, creates the temporary file
//     out.WriteBuffer("first ", 6);            // the bytes reach the temporary file as they come
//     out.WriteBuffer("second", 6);
//     out.Commit();  // flushed to disk and renamed over the path
//   }
//   TFileStream in(u"document.txt", fmOpenRead);
//   if (in.Size() != 12) throw std::logic_error("not written");
//
// The target is the one WriteFileAtomic would write: a regular file or a missing path is staged
// in a temporary file of the same folder and renamed over it by Commit; a symbolic link is
// written through to its target; a device or a pipe gets the bytes as they come; a directory is
// refused by the constructor. A file created where there was none gets the permission bits that
// access gives (TNewFileAccess, platform/fs/Files.h). A stream destroyed without Commit (an
// exception on the way) removes its temporary file: the target stays as it was. Every failure
// raises EFCreateError "Cannot create file "<path>". <OS reason>" with the path as given
// (TAtomicFileWriter, platform/fs/FileSystem.h). Write-only: Read gives nothing, Seek only tells
// the position.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/fs/Files.h"

namespace vlmx {

class TFileSystem;
class TAtomicFileWriter;

class TAtomicFileStream : public TStream {
 public:
  explicit TAtomicFileStream(const WideString& path,
                             const TNewFileAccess& access = TNewFileAccess::Private());
  TAtomicFileStream(TFileSystem& fs, const WideString& path,
                    const TNewFileAccess& access = TNewFileAccess::Private());
  ~TAtomicFileStream() override;
  TAtomicFileStream(const TAtomicFileStream&) = delete;
  TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // The number of bytes written, for any request that keeps that position; -1 otherwise.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FWritten; }

  // Writes what is staged, makes it durable and replaces the target. Once only.
  void Commit();

 private:
  void Flush();

  std::unique_ptr<TAtomicFileWriter> FWriter;
  std::vector<uint8_t> FStaged;
  int64_t FWritten = 0;
};

}  // namespace vlmx
