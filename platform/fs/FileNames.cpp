/*
 * Cuts path text at two points: the last delimiter, where the name starts, and the last dot from
 * there on. Every platform difference comes from PathDelimiter().
 */
#include "platform/fs/FileNames.h"

#include "platform/fs/Files.h"

namespace vlmx {

namespace {

bool WindowsRules() { return PathDelimiter() == u'\\'; }

// Index just past the last delimiter, 0 when there is none.
size_t NameStart(const WideString& path) {
  // i stays one past the tested character, so the unsigned index ends at 0 without wrapping.
  for (size_t i = path.size(); i > 0; --i) {
    if (IsFileNameDelimiter(path[i - 1])) return i;
  }
  return 0;
}

// Index of the extension's dot in the name part, or npos.
size_t ExtensionDot(const WideString& path) {
  const size_t start = NameStart(path);
  const size_t dot = path.rfind(u'.');
  // In "a.b\c" on Windows the dot is at 1 but the name starts at 4, so there is no extension; a
  // dot at the start counts, making ".rc" all extension.
  return dot != WideString::npos && dot >= start ? dot : WideString::npos;
}

}  // namespace

bool IsFileNameDelimiter(WideChar c) { return WindowsRules() ? (c == u'\\' || c == u':') : c == u'/'; }

WideString ExtractFileDrive(const WideString& path) {
  if (!WindowsRules()) return !path.empty() && path[0] == u'/' ? WideString(u"/") : WideString();
  if (path.size() >= 2 && path[1] == u':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    // \\server\share: up to (not including) the separator after the share.
    size_t separators = 0;
    size_t i = 2;
    for (; i < path.size(); ++i) {
      // In "\\srv\data\x" the second separator is at 10, which ends the drive there; with fewer,
      // the whole path is returned.
      if (path[i] == u'\\' && ++separators == 2) break;
    }
    return path.substr(0, i);
  }
  return WideString();
}

WideString ExtractFilePath(const WideString& path) { return path.substr(0, NameStart(path)); }

WideString ExtractFileName(const WideString& path) { return path.substr(NameStart(path)); }

WideString ExtractFileExt(const WideString& path) {
  const size_t dot = ExtensionDot(path);
  return dot == WideString::npos ? WideString() : path.substr(dot);
}

WideString ChangeFileExt(const WideString& path, const WideString& ext) {
  const size_t dot = ExtensionDot(path);
  return (dot == WideString::npos ? path : path.substr(0, dot)) + ext;
}

WideString IncludeTrailingPathDelimiter(const WideString& path) {
  // The empty test must come first: back() needs a character.
  if (path.empty() || path.back() == PathDelimiter()) return path;
  return path + PathDelimiter();
}

}  // namespace vlmx
