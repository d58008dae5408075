/*
 * Implements the operations the base stream builds on Read, Write and Seek, and a stream that
 * keeps its bytes in memory. Writes to memory first pass MakeRoom, which checks the limit and has
 * Reserve grow the block. FSize is raised only once the new bytes are in place, so a failure on
 * the way leaves it covering valid bytes.
 */
#include "platform/core/Streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/base/Exceptions.h"
#include "platform/core/MemoryAdvice.h"
#include "platform/fs/Files.h"

namespace vlmx {

namespace {

// A memory stream never grows past this (also keeps size arithmetic far from overflow).
constexpr uint64_t kMaxMemoryStreamSize = uint64_t{1} << 40;

[[noreturn]] void RaiseOutOfMemory() {
  throw EStreamError(WideString(u"Out of memory while expanding memory stream"));
}

}  // namespace

// ---- TStream ---------------------------------------------------------------------------------

int64_t TStream::Size() {
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of 0 succeeds without calling Read, so buffer may then be null. A short read has
  // already moved the position: with 2 bytes left and 3 asked for, a memory stream hands over the
  // 2 before this raises.
  if (count < 0 || (count != 0 && Read(buffer, count) != count))
    throw EReadError(WideString(u"Stream read error"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count))
    throw EWriteError(WideString(u"Stream write error"));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count <= 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // At most 64 KiB at a time: 150000 bytes go as 65536, 65536 and 18928.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream ---------------------------------------------------------------------------

void TMemoryStream::TFree::operator()(uint8_t* p) const noexcept { std::free(p); }

// From a capacity of 100, asking for 101 gives 200 and asking for 500 gives 500.
void TMemoryStream::Reserve(size_t size) {
  if (size <= FCapacity) return;
  if (size > kMaxMemoryStreamSize) RaiseOutOfMemory();
  // Grow geometrically so that a run of small writes stays linear.
  const size_t capacity = std::max<size_t>(size, std::min<size_t>(FCapacity * 2, kMaxMemoryStreamSize));
  // A failed realloc leaves the old block valid and still owned by FData. After a success the old
  // pointer is dead, hence the release before the reset, which would otherwise free it again.
  void* grown = BlockAllocationAllowed(capacity) ? std::realloc(FData.get(), capacity) : nullptr;
  if (grown == nullptr) RaiseOutOfMemory();
  (void)FData.release();
  FData.reset(static_cast<uint8_t*>(grown));
  FCapacity = capacity;
  AdviseLargeBlock(grown, capacity);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPosition < 0 || static_cast<uint64_t>(FPosition) >= FSize) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), FSize - FPosition));
  std::memcpy(buffer, FData.get() + FPosition, n);
  FPosition += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

uint64_t TMemoryStream::MakeRoom(int64_t count) {
  // Both terms are non-negative int64 values, so the uint64 sum cannot wrap. With size 10,
  // position 15 and count 5 the end is 20, and bytes 10 to 14 are zeroed.
  const uint64_t end = static_cast<uint64_t>(FPosition) + static_cast<uint64_t>(count);
  if (static_cast<uint64_t>(count) > kMaxMemoryStreamSize || end > kMaxMemoryStreamSize) RaiseOutOfMemory();
  if (end > FSize) {
    Reserve(static_cast<size_t>(end));
    if (static_cast<uint64_t>(FPosition) > FSize) std::memset(FData.get() + FSize, 0, FPosition - FSize);
  }
  return end;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || FPosition < 0) return 0;
  const uint64_t end = MakeRoom(count);
  // FData is read after MakeRoom because Reserve may move the block. For the same reason buffer
  // must not point into this stream's own memory.
  std::memcpy(FData.get() + FPosition, buffer, static_cast<size_t>(count));
  if (end > FSize) FSize = static_cast<size_t>(end);
  FPosition = static_cast<int64_t>(end);
  return count;
}

int64_t TMemoryStream::CopyFrom(TStream& source, int64_t count) {
  // Over bytes of the stream (or from itself) through a buffer, so that a short read changes
  // nothing; at or past the end straight in.
  if (&source == this || FPosition < 0 || static_cast<uint64_t>(FPosition) < FSize)
    return TStream::CopyFrom(source, count);
  if (count <= 0) {
    source.SetPosition(0);
    count = source.Size();
    if (count <= 0) return 0;
  }
  const uint64_t end = MakeRoom(count);
  source.ReadBuffer(FData.get() + FPosition, count);  // a short read raises with nothing changed
  FSize = static_cast<size_t>(end);
  FPosition = static_cast<int64_t>(end);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = FPosition;
  // With size 10, an offset of -3 from the end gives 7; -12 gives -2, where Read and Write
  // transfer nothing.
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(FSize);
  // Saturate rather than overflow; any position is accepted.
  if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)
    FPosition = std::numeric_limits<int64_t>::max();
  else if (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset)
    FPosition = std::numeric_limits<int64_t>::min();
  else
    FPosition = base + offset;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0 || static_cast<uint64_t>(newSize) > kMaxMemoryStreamSize) RaiseOutOfMemory();
  const size_t size = static_cast<size_t>(newSize);
  if (size > FSize) {
    Reserve(size);
    // Needed even within the capacity, since bytes past FSize may be left from before a shrink.
    std::memset(FData.get() + FSize, 0, size - FSize);
  }
  FSize = size;
  if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
  FData.reset();
  FCapacity = 0;
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  if (&source == this) {
    FPosition = 0;
    return;
  }
  source.SetPosition(0);
  const int64_t count = source.Size();
  // A refusal here or in Reserve keeps the old content, which is given up only once the memory is
  // there.
  if (count < 0 || static_cast<uint64_t>(count) > kMaxMemoryStreamSize) RaiseOutOfMemory();
  // Read straight into the memory, which is not filled first; a failed read leaves the stream
  // empty rather than holding part of the source.
  Reserve(static_cast<size_t>(count));
  FSize = 0;
  FPosition = 0;
  source.ReadBuffer(FData.get(), count);
  FSize = static_cast<size_t>(count);
}

void TMemoryStream::LoadFromFile(const WideString& fileName) {
  // Denying other TFileStreams write access keeps the size that LoadFromStream takes valid while
  // it reads.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) {
  target.WriteBuffer(FData.get(), static_cast<int64_t>(FSize));
}

void TMemoryStream::SaveToFile(const WideString& fileName) { WriteFileAtomic(fileName, FData.get(), FSize); }

}  // namespace vlmx
