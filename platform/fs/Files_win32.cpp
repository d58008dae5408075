#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/fs/Files.h"
#include "platform/locale/Format.h"

namespace {

const wchar_t* W(const WideString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

WideString FromW(const wchar_t* s, size_t length) {
  return WideString(reinterpret_cast<const char16_t*>(s), length);
}

[[noreturn]] void RaiseCreate(const WideString& path, DWORD error) {
  throw EFCreateError(u"Cannot create file \"" + path + u"\". " + SysErrorMessage(error));
}

}  // namespace

WideString ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return WideString();
    if (n < buf.size()) return FromW(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

WideString WindowsDir() {
  wchar_t buf[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryW(buf, MAX_PATH + 1);
  return n == 0 || n > MAX_PATH ? WideString() : FromW(buf, n);
}

WideString UserAppDataDir() {
  wchar_t buf[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf))) return WideString();
  return FromW(buf, wcslen(buf));
}

WideChar PathDelimiter() { return u'\\'; }

bool FileExists(const WideString& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const WideString& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDir(const WideString& path) { return CreateDirectoryW(W(path), nullptr) != 0; }

bool DeleteFileAt(const WideString& path) { return DeleteFileW(W(path)) != 0; }

void WriteFileAtomic(const WideString& path, const void* data, size_t size) {
  if (path.empty()) RaiseCreate(path, ERROR_PATH_NOT_FOUND);
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.find_last_of(u"\\/");
  const WideString dir = slash == WideString::npos ? WideString() : path.substr(0, slash + 1);
  WideString name = slash == WideString::npos ? path : path.substr(slash + 1);
  if (name.size() > 64) name.resize(64);

  WideString temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = dir + u"~" + name + u"." + IntToStr(GetCurrentProcessId()) + u"." + IntToStr(counter++) + u".tmp";
    file = CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100)
        RaiseCreate(path, error);
    }
  }
  DWORD error = 0;
  const auto* p = static_cast<const char*>(data);
  for (size_t left = size; left > 0 && error == 0;) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
    if (!WriteFile(file, p, chunk, &n, nullptr) || n == 0)
      error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    p += n;
    left -= n;
  }
  if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error == 0 && !MoveFileExW(W(temp), W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error != 0) {
    DeleteFileW(W(temp));
    RaiseCreate(path, error);
  }
}
