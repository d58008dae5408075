// Windows: the arguments come from the UTF-16 command line; a console window gets UTF-16 text,
// a file or a pipe the UTF-8 bytes.
#include <windows.h>

// shellapi.h needs the declarations of windows.h, so it stays in a group of its own after it: this
// comment keeps the include sorting from putting it first.
#include <shellapi.h>

#include "platform/base/Unicode.h"
#include "platform/core/CommandLine.h"

std::vector<WideString> CommandLineArguments(int, char**) {
  std::vector<WideString> args;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(list[i]));
  LocalFree(list);
  return args;
}

void ConsoleWrite(TConsoleStream stream, std::string_view utf8) {
  HANDLE h = GetStdHandle(stream == TConsoleStream::csError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(h, &mode)) {
    const WideString text = Utf8ToWide(utf8);
    WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  } else {
    WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  }
}
