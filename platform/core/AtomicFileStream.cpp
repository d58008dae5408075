// TAtomicFileStream: the atomic writer behind a stream, with its writes gathered in 64 KiB.
#include "platform/core/AtomicFileStream.h"

#include "platform/fs/FileSystem.h"

namespace vlmx {

namespace {
constexpr size_t kStage = 64 * 1024;  // bytes gathered before each write to the OS
}

TAtomicFileStream::TAtomicFileStream(const WideString& path, const TNewFileAccess& access)
    : TAtomicFileStream(DefaultFileSystem(), path, access) {}

TAtomicFileStream::TAtomicFileStream(TFileSystem& fs, const WideString& path, const TNewFileAccess& access)
    : FWriter(std::make_unique<TAtomicFileWriter>(fs, path, access)) {
  FStaged.reserve(kStage);
}

// Defined here because unique_ptr needs the complete TAtomicFileWriter, which the header only
// declares.
TAtomicFileStream::~TAtomicFileStream() = default;

int64_t TAtomicFileStream::Read(void*, int64_t) { return 0; }

int64_t TAtomicFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const size_t n = static_cast<size_t>(count);
  // Flushing first keeps the bytes in order and the stage within its reserved 64 KiB: with 60 KiB
  // staged, a 10 KiB write sends the 60 and stages the 10. A block of 64 KiB or more then finds
  // the stage empty and goes straight to the writer.
  if (FStaged.size() + n > kStage) Flush();
  if (n >= kStage) {
    FWriter->Append(bytes, n);
  } else {
    FStaged.insert(FStaged.end(), bytes, bytes + n);
  }
  FWritten += count;
  return count;
}

int64_t TAtomicFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The position is always the end, so the other origins count from the same place.
  const int64_t to = origin == TSeekOrigin::soBeginning ? offset : FWritten + offset;
  return to == FWritten ? FWritten : -1;
}

void TAtomicFileStream::Flush() {
  if (FStaged.empty()) return;
  FWriter->Append(FStaged.data(), FStaged.size());
  FStaged.clear();
}

void TAtomicFileStream::Commit() {
  Flush();
  FWriter->Commit();
}

}  // namespace vlmx
