// TFileStream on Windows: CreateFileW with the share mode the stream asks for.
#include <windows.h>

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/core/Streams.h"

namespace vlmx {

// Owns the file handle, so a constructor that throws halfway and a destroyed stream both close it
// through the same destructor.
struct TFileStream::Handle {
  HANDLE File = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  }
};

TFileStream::TFileStream(const WideString& fileName, uint16_t mode) : FFileName(fileName) {
  // Indexed by the share bits: compatibility and exclusive share nothing.
  static const DWORD kShare[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  // Indexed by the low two mode bits; the value 3 has no entry and is refused before the lookup.
  static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  const bool create = (mode & 0xFF00) == fmCreate;
  const unsigned access = create ? 2u : (mode & 0x3u);
  const unsigned share = (mode & 0xF0u) >> 4;
  // Takes the error code as an argument, so GetLastError is read before the message strings are
  // built and could disturb it.
  auto fail = [&](DWORD error) {
    const WideString reason = SysErrorMessage(error);
    if (create) throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + reason);
    throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + reason);
  };
  // Must come before CreateFileW, since both values index the tables above.
  if (access > 2 || share > 4) fail(ERROR_INVALID_PARAMETER);
  auto handle = std::make_unique<Handle>();
  handle->File =
      CreateFileW(reinterpret_cast<const wchar_t*>(fileName.c_str()), kAccess[access], kShare[share], nullptr,
                  create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->File == INVALID_HANDLE_VALUE) fail(GetLastError());
  FHandle = std::move(handle);
}

// Defined here because the unique_ptr can delete a Handle only where that type is complete.
TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    DWORD n = 0;
    // ReadFile takes a 32-bit count, so a 3 GB request becomes three calls of 1 GB.
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    // Zero bytes means the end of the file; on an error the bytes already read are still reported.
    if (!ReadFile(FHandle->File, p + done, chunk, &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    if (!WriteFile(FHandle->File, p + done, chunk, &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const DWORD method = origin == TSeekOrigin::soBeginning
                           ? FILE_BEGIN
                           : (origin == TSeekOrigin::soCurrent ? FILE_CURRENT : FILE_END);
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(FHandle->File, distance, &result, method)) return -1;
  return result.QuadPart;
}

int64_t TFileStream::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FHandle->File, &size)) return -1;
  return size.QuadPart;
}

// SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to newSize first and
// put back afterwards.
void TFileStream::SetSize(int64_t newSize) {
  if (newSize < 0) RaiseOSError(ERROR_NEGATIVE_SEEK);
  const int64_t position = Position();
  if (Seek(newSize, TSeekOrigin::soBeginning) != newSize || !SetEndOfFile(FHandle->File)) {
    // Saved before SetPosition, whose own system call may replace the last error.
    const DWORD error = GetLastError();
    SetPosition(position);
    RaiseOSError(error);
  }
  // With the position at 100, a new size of 40 leaves it at 40 and a new size of 500 leaves it at
  // 100.
  SetPosition(std::min(position, newSize));
}

}  // namespace vlmx
