// Windows: the arguments come from the UTF-16 command line; a console window gets UTF-16 text,
// a file or a pipe the UTF-8 bytes.
#include <windows.h>

// shellapi.h needs the declarations of windows.h, so it stays in a group of its own after it: this
// comment keeps the include sorting from putting it first.
#include <shellapi.h>

#include "platform/base/Unicode.h"
#include "platform/core/CommandLine.h"

namespace vlmx {

std::vector<WideString> CommandLineArguments(int, char**) {
  std::vector<WideString> args;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(list[i]));
  LocalFree(list);
  return args;
}

uint32_t ConsoleWrite(TConsoleStream stream, std::string_view utf8) {
  HANDLE h = GetStdHandle(stream == TConsoleStream::csError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return 0;  // no such stream: the text goes nowhere
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(h, &mode)) {
    const WideString text = Utf8ToWide(utf8);
    if (!WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
      return GetLastError();
    return 0;
  }
  while (!utf8.empty()) {
    const DWORD chunk = static_cast<DWORD>(utf8.size() < (1u << 30) ? utf8.size() : (1u << 30));
    if (!WriteFile(h, utf8.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    utf8.remove_prefix(written);
  }
  return 0;
}

std::ptrdiff_t StandardInputRead(void* buffer, size_t size, uint32_t& error) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return 0;
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  if (ReadFile(h, buffer, chunk, &n, nullptr)) return n;
  const DWORD code = GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer has finished
  error = code;
  return -1;
}

}  // namespace vlmx
