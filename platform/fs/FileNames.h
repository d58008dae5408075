// File name parts, by the target's rules: on Windows '\' separates directories and a drive part
// is a letter with ':' ("C:") or a UNC server and share ("\\server\share"); on Linux '/'
// separates directories and the root "/" that begins a full path stands for the drive part.
//
//   ExtractFilePath(u"C:\\t\\a.xml")   u"C:\\t\\"        (Linux: u"/t/" for u"/t/a.xml")
//   ExtractFileName(u"C:\\t\\a.xml")   u"a.xml"
//   ExtractFileExt(u"a.b\\c")          u""               the dot must be in the name part
//   ChangeFileExt(u"a.txt", u".xml")   u"a.xml"
//
// Pure text functions: nothing is looked up on disk.
#pragma once

#include "platform/base/Types.h"

namespace vlmx {

// True for the characters that end a directory part: '\' and ':' on Windows, '/' on Linux.
bool IsFileNameDelimiter(WideChar c);
// "C:", "\\server\share" or empty; on Linux "/" for a path that begins with '/', else empty.
WideString ExtractFileDrive(const WideString& path);
// Everything up to and including the last delimiter; empty when there is none.
WideString ExtractFilePath(const WideString& path);
// Everything after the last delimiter.
WideString ExtractFileName(const WideString& path);
// From the last '.' of the name part, dot included; empty when the name part has none.
WideString ExtractFileExt(const WideString& path);
// The path with its extension replaced by ext (appended when it has none; removed for an empty
// ext).
WideString ChangeFileExt(const WideString& path, const WideString& ext);
// The path with a trailing PathDelimiter() unless it is empty or already ends with one.
WideString IncludeTrailingPathDelimiter(const WideString& path);

}  // namespace vlmx
