// TFileSystem on Windows: the wide Win32 file API, errors are GetLastError() codes.
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

const wchar_t* W(const WideString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// In this interface 0 means success, so a failure that left no code is reported as
// ERROR_GEN_FAILURE.
uint32_t LastError() {
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

class TWin32File : public TWritableFile {
 public:
  explicit TWin32File(HANDLE file) : FFile(file) {}
  ~TWin32File() override {
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
  }
  uint32_t Append(const void* data, size_t size) override {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
      if (!WriteFile(FFile, p, chunk, &n, nullptr)) return LastError();
      if (n == 0) return ERROR_WRITE_FAULT;
      p += n;
      size -= n;
    }
    return 0;
  }
  uint32_t Sync() override { return FlushFileBuffers(FFile) ? 0 : LastError(); }
  uint32_t SetMode(uint32_t) override { return 0; }  // a new file takes its folder's rights
  uint32_t Close() override {
    const HANDLE file = FFile;
    FFile = INVALID_HANDLE_VALUE;
    return CloseHandle(file) ? 0 : LastError();
  }

 private:
  HANDLE FFile;
};

// The final path of an open file without the "\\?\" prefix GetFinalPathNameByHandleW puts in
// front ("\\?\UNC\server\share" becomes "\\server\share"); empty on failure.
WideString FinalPathOf(HANDLE file) {
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n;
  // On success the result is the length without the terminating null; when the buffer is too small
  // it is the size needed. A result of at least buf.size() therefore means grow and ask again, and
  // 0 means failure.
  while ((n = GetFinalPathNameByHandleW(file, buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED)) >= buf.size())
    buf.resize(n + 1);
  if (n == 0) return WideString();
  WideString path(reinterpret_cast<const char16_t*>(buf.data()), n);
  // The prefix is 8 characters long, and the two backslashes of a server name are put back:
  // "\\?\UNC\srv\pub\a" becomes "\\srv\pub\a".
  if (path.rfind(u"\\\\?\\UNC\\", 0) == 0) return u"\\\\" + path.substr(8);
  // Dropped only in front of a drive: in "\\?\C:\a" the colon is at index 5, giving "C:\a". Other
  // forms, such as volume names, need the prefix to stay valid.
  if (path.rfind(u"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == u':') return path.substr(4);
  return path;
}

// The process id of a temporary name's rest after "~" NAME "." ("PID.N.tmp", decimal); 0 when
// rest is not of that form.
DWORD TempOwner(const WideString& rest) {
  uint64_t pid = 0;
  size_t i = 0;
  for (; i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9'; ++i)
    if ((pid = pid * 10 + (rest[i] - u'0')) > 0xFFFFFFFFu) return 0;
  if (i == 0 || i >= rest.size() || rest[i] != u'.') return 0;
  size_t j = ++i;
  while (j < rest.size() && rest[j] >= u'0' && rest[j] <= u'9') ++j;
  return j > i && rest.compare(j, WideString::npos, u".tmp") == 0 ? static_cast<DWORD>(pid) : 0;
}

// Whether no process has the id pid any more.
bool ProcessGone(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

// Removes the temporary files of the target name in dir that a writer now gone left behind:
// those whose process no longer exists. A writer at work holds its file open without delete
// sharing, so its file can't be removed whatever its process id says. Quietly does nothing it
// can't do.
void RemoveStaleTemporaries(const WideString& dir, const WideString& name) {
  const WideString prefix = u"~" + name + u".";
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(W(dir + prefix + u"*.tmp"), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  const DWORD self = GetCurrentProcessId();
  do {
    const WideString entry(reinterpret_cast<const char16_t*>(found.cFileName));
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
    const DWORD owner = TempOwner(entry.substr(prefix.size()));
    if (owner == 0 || owner == self || !ProcessGone(owner)) continue;
    DeleteFileW(W(dir + entry));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

class TWin32FileSystem : public TFileSystem {
 public:
  uint32_t Resolve(const WideString& path, TFileTarget& target) override {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    // No access asked for: this opens devices (NUL, CON, pipes) and folders alike, follows
    // symbolic links, and never blocks on a pipe.
    const HANDLE h = CreateFileW(W(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Only "not found" counts as a missing file. Other errors, such as denied access, go back to
      // the caller before anything is staged.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return error;
      target = {TFileKind::fkMissing, path};
      return 0;
    }
    uint32_t error = 0;
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
      target = {TFileKind::fkDevice, path};
    } else {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(h, &info)) {
        error = LastError();
      } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = ERROR_ACCESS_DENIED;  // what Windows itself answers for a file where a folder is
      } else {
        // A symbolic link is written through to the file it leads to.
        const DWORD attributes = GetFileAttributesW(W(path));
        WideString finalPath;
        // h was opened through the link, so its attributes are those of the target; the lookup by
        // path is what shows the link itself. For a plain file finalPath stays empty and the path
        // is kept as given.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
          finalPath = FinalPathOf(h);
        target = {TFileKind::fkRegular, finalPath.empty() ? path : finalPath};
      }
    }
    // The branches above set error instead of returning, so the handle is closed in each case and
    // CloseHandle can't disturb the code already saved.
    CloseHandle(h);
    return error;
  }

  // The replace itself would fail for a read-only file (MoveFileExW gives ERROR_ACCESS_DENIED);
  // asked first, so that nothing is written for it.
  uint32_t ModeFor(const WideString& path, const TNewFileAccess&, uint32_t& mode) override {
    mode = 0;
    const DWORD attributes = GetFileAttributesW(W(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return ERROR_ACCESS_DENIED;
    return 0;
  }

  uint32_t CreateTemp(const WideString& path, WideString& tempPath,
                      std::unique_ptr<TWritableFile>& file) override {
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.find_last_of(u"\\/:");
    const WideString dir = slash == WideString::npos ? WideString() : path.substr(0, slash + 1);
    WideString name = slash == WideString::npos ? path : path.substr(slash + 1);
    if (name.size() > 64) name.resize(64);
    RemoveStaleTemporaries(dir, name);
    for (unsigned attempt = 0;; ++attempt) {
      const WideString temp =
          dir + u"~" + name + u"." + IntToStr(GetCurrentProcessId()) + u"." + IntToStr(counter++) + u".tmp";
      const HANDLE h =
          CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
        return error != 0 ? error : ERROR_GEN_FAILURE;
      }
      file = std::make_unique<TWin32File>(h);
      tempPath = temp;
      return 0;
    }
  }

  uint32_t OpenExisting(const WideString& path, std::unique_ptr<TWritableFile>& file) override {
    const HANDLE h = CreateFileW(W(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    file = std::make_unique<TWin32File>(h);
    return 0;
  }

  uint32_t Rename(const WideString& from, const WideString& to) override {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    // Write-through makes the call wait until the move is on disk, which is why SyncFolderOf has
    // nothing left to do.
    return MoveFileExW(W(from), W(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
  }

  uint32_t Remove(const WideString& path) override { return DeleteFileW(W(path)) ? 0 : LastError(); }

  uint32_t SyncFolderOf(const WideString&) override { return 0; }
};

}  // namespace

TFileSystem& DefaultFileSystem() {
  static TWin32FileSystem fs;
  return fs;
}

}  // namespace vlmx
