// TFileStream on Linux: open(2), with the Windows share modes emulated by open file description
// locks. Each stream holds a shared lock on one marker byte per access it has (read, write) and
// per access it denies (read, write); before it is handed out it checks the opposite markers of
// every other stream. Markers are set first and checked afterwards, so of two streams that
// open at the same moment at least one sees the other. The marker bytes lie far beyond any real
// file offset and never touch the data.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"
#include "platform/core/Streams.h"

namespace vlmx {

namespace {

constexpr off_t kMarkerBase = 0x7FFFFFFFFFFFFF00;
enum Marker { kReading = 0, kWriting = 1, kDenyRead = 2, kDenyWrite = 3 };

bool SetMarker(int fd, Marker m) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + m;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when another open file description holds the marker.
bool MarkerTaken(int fd, Marker m) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + m;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

void CloseQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

struct TFileStream::Handle {
  int Fd = -1;
  int LockFd = -1;  // a read-only descriptor for the markers of a write-only stream
  ~Handle() {
    CloseQuietly(Fd);
    CloseQuietly(LockFd);
  }
};

TFileStream::TFileStream(const WideString& fileName, uint16_t mode) : FFileName(fileName) {
  const bool create = (mode & 0xFF00) == fmCreate;
  const unsigned access = create ? unsigned{fmOpenReadWrite} : (mode & 0x3u);
  const unsigned share = mode & 0xF0u;
  auto fail = [&](const WideString& reason) {
    if (create) throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + reason);
    throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + reason);
  };
  if (access > fmOpenReadWrite || share > fmShareDenyNone) fail(SysErrorMessage(EINVAL));

  const std::string path = WideToNative(fileName);
  int flags = O_CLOEXEC | (access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR);
  if (create) flags |= O_CREAT;
  auto handle = std::make_unique<Handle>();
  handle->Fd = ::open(path.c_str(), flags, 0666);
  if (handle->Fd < 0) fail(SysErrorMessage(errno));
  struct stat st {};
  if (::fstat(handle->Fd, &st) == 0 && S_ISDIR(st.st_mode)) fail(SysErrorMessage(EISDIR));

  const bool reads = access != fmOpenWrite, writes = access != fmOpenRead;
  const bool exclusive = share == fmShareCompat || share == fmShareExclusive;
  const bool deniesRead = exclusive || share == fmShareDenyRead;
  const bool deniesWrite = exclusive || share == fmShareDenyWrite;
  int lockFd = handle->Fd;
  if (!reads) lockFd = handle->LockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Without a readable descriptor, or on a file system without such locks, nothing is enforced.
  if (lockFd >= 0 && SetMarker(lockFd, reads ? kReading : kWriting)) {
    bool ok = (!writes || SetMarker(lockFd, kWriting)) && (!deniesRead || SetMarker(lockFd, kDenyRead)) &&
              (!deniesWrite || SetMarker(lockFd, kDenyWrite));
    if (ok) {
      ok = !(reads && MarkerTaken(lockFd, kDenyRead)) && !(writes && MarkerTaken(lockFd, kDenyWrite)) &&
           !(deniesRead && MarkerTaken(lockFd, kReading)) && !(deniesWrite && MarkerTaken(lockFd, kWriting));
    }
    if (!ok) fail(SharingViolationMessage());
  }
  if (create && ::ftruncate(handle->Fd, 0) != 0) fail(SysErrorMessage(errno));
  FHandle = std::move(handle);
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n =
        ::read(FHandle->Fd, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n =
        ::write(FHandle->Fd, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning
                         ? SEEK_SET
                         : (origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END);
  return ::lseek(FHandle->Fd, offset, whence);
}

int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(FHandle->Fd, &st) != 0) return -1;
  return st.st_size;
}

void TFileStream::SetSize(int64_t newSize) {
  if (newSize < 0 || ::ftruncate(FHandle->Fd, newSize) != 0) RaiseOSError(newSize < 0 ? EINVAL : errno);
  if (Position() > newSize) SetPosition(newSize);
}

}  // namespace vlmx
