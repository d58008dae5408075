/*
 * Answers the same queries through the wide Win32 API, viewing UTF-16 strings as wchar_t without
 * conversion. Failures show as false, an empty string or the unchanged path. The calls that fill a
 * buffer report one too small in different ways, so each has its own length test.
 */
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "platform/fs/Files.h"

namespace vlmx {

namespace {

const wchar_t* W(const WideString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

WideString FromW(const wchar_t* s, size_t length) {
  return WideString(reinterpret_cast<const char16_t*>(s), length);
}

}  // namespace

WideString ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return WideString();
    // A cut path returns the buffer size itself, so only a smaller n proves it complete.
    if (n < buf.size()) return FromW(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

WideString WindowsDir() {
  wchar_t buf[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryW(buf, MAX_PATH + 1);
  // Above MAX_PATH, n is the size needed and buf does not hold the path.
  return n == 0 || n > MAX_PATH ? WideString() : FromW(buf, n);
}

WideString UserAppDataDir() {
  wchar_t buf[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf))) return WideString();
  return FromW(buf, wcslen(buf));
}

WideChar PathDelimiter() { return u'\\'; }

bool ReadableByOthers(const WideString&) { return false; }

bool FileExists(const WideString& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const WideString& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDir(const WideString& path) { return CreateDirectoryW(W(path), nullptr) != 0; }

bool DeleteFileAt(const WideString& path) { return DeleteFileW(W(path)) != 0; }

WideString ExpandFileName(const WideString& path) {
  if (path.empty()) return path;
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(W(path), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return path;
    if (n < buf.size()) return FromW(buf.data(), n);
    // Here n is the size needed, terminator included, so the next call normally fits.
    buf.resize(n);
  }
}

}  // namespace vlmx
