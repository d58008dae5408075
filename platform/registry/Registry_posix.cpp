// Linux: the hive-file driver as the platform's registry, the registry directory, Windows's
// texts for the registry's error codes and the upper-casing of names.
#include <unicode/uchar.h>

#include <cstdlib>
#include <mutex>

#include "platform/base/Unicode.h"
#include "platform/core/Environment.h"
#include "platform/registry/HiveFileRegistry.h"

namespace vlmx {

namespace Registry {

namespace {

// Linux half of the registry: it supplies the hive-file driver, picks the folder its hives come
// from, gives fixed English error texts and upper-cases single UTF-16 units. A folder set by the
// program is held in process-wide state under one mutex and comes before the environment. With
// none set, the environment is consulted again on each call, so a change there shows in the next
// answer. The driver and the error texts share none of this state here.
std::mutex gDirectoryLock;
// Empty means that nothing is set; read and write it only with gDirectoryLock held.
WideString gDirectory;

}  // namespace

// Maps one unit to one unit, so an upper-cased name keeps its length: U+00E9 becomes U+00C9.
WideChar RegUpcaseBeyondAscii(WideChar c) {
  // Half of a surrogate pair is no character by itself, so it stays as it is.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 upper = u_toupper(static_cast<UChar32>(c));
  // A capital beyond U+FFFF would need two units; the original unit is kept then instead of a
  // truncated one.
  return upper <= 0xFFFF ? static_cast<WideChar>(upper) : c;
}

TRegistryDriver& PlatformRegistryDriver() {
  static THiveFileRegistry driver;
  return driver;
}

WideString SetRegistryDirectory(const WideString& directory) {
  std::lock_guard<std::mutex> lock(gDirectoryLock);
  // The old setting is taken and the new one stored under the same lock, so no other thread can
  // slip a setting in between and the caller can put back exactly what it replaced.
  WideString previous = std::move(gDirectory);
  gDirectory = directory;
  return previous;
}

TRegistryDirectoryChoice ChooseRegistryDirectory() {
  {
    std::lock_guard<std::mutex> lock(gDirectoryLock);
    // The returned copy is made while the lock is still held. The environment is read after it is
    // released.
    if (!gDirectory.empty()) return {gDirectory, u"--registry"};
  }
  // The order is the precedence: with VLMX_REGISTRY=/a and WINEPREFIX=/b the result is /a, named
  // by VLMX_REGISTRY.
  for (const WideStringView variable : {u"VLMX_REGISTRY", u"WINEPREFIX"})
    if (WideString named = GetEnvironmentVariable(variable); !named.empty())
      return {std::move(named), WideString(variable)};
  // XDG: a relative $XDG_DATA_HOME is to be ignored.
  const WideString dataHome = GetEnvironmentVariable(u"XDG_DATA_HOME");
  // /data gives /data/vellumix/registry, while a relative "data" falls through to HOME.
  if (!dataHome.empty() && dataHome[0] == u'/') return {dataHome + u"/vellumix/registry", WideString()};
  // Trailing slashes are dropped before the path is joined: /home/user/ gives
  // /home/user/.local/share/vellumix/registry.
  WideString home = GetEnvironmentVariable(u"HOME");
  while (home.size() > 1 && home.back() == u'/') home.pop_back();
  return {home + u"/.local/share/vellumix/registry", WideString()};
}

WideString RegistryDirectory() { return ChooseRegistryDirectory().Directory; }

WideString RegErrorMessage(LSTATUS code) {
  switch (code) {
    case ERROR_SUCCESS:
      return u"The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
      return u"The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
      return u"The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED:
      return u"Access is denied.";
    case ERROR_INVALID_HANDLE:
      return u"The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return u"Not enough memory resources are available to process this command.";
    case ERROR_OUTOFMEMORY:
      return u"Not enough memory resources are available to complete this operation.";
    case ERROR_WRITE_PROTECT:
      return u"The media is write protected.";
    case ERROR_WRITE_FAULT:
      return u"The system cannot write to the specified device.";
    case ERROR_BAD_NETPATH:
      return u"The network path was not found.";
    case ERROR_INVALID_PARAMETER:
      return u"The parameter is incorrect.";
    case ERROR_DISK_FULL:
      return u"There is not enough space on the disk.";
    case ERROR_CALL_NOT_IMPLEMENTED:
      return u"This function is not supported on this system.";
    case ERROR_BAD_PATHNAME:
      return u"The specified path is invalid.";
    case ERROR_MORE_DATA:
      return u"More data is available.";
    case ERROR_NO_MORE_ITEMS:
      return u"No more data is available.";
    case ERROR_NOACCESS:
      return u"Invalid access to memory location.";
    case ERROR_BADDB:
      return u"The configuration registry database is corrupt.";
    case ERROR_BADKEY:
      return u"The configuration registry key is invalid.";
    case ERROR_CANTOPEN:
      return u"The configuration registry key could not be opened.";
    case ERROR_CANTREAD:
      return u"The configuration registry key could not be read.";
    case ERROR_CANTWRITE:
      return u"The configuration registry key could not be written.";
    case ERROR_REGISTRY_IO_FAILED:
      return u"An I/O operation initiated by the registry failed unrecoverably. The registry could not read "
             u"in, or write out, or flush, one of the files that contain the system's image of the "
             u"registry.";
    case ERROR_KEY_DELETED:
      return u"Illegal operation attempted on a registry key that has been marked for deletion.";
    case ERROR_CHILD_MUST_BE_VOLATILE:
      return u"Cannot create a stable subkey under a volatile parent key.";
    // An empty text tells the caller that the code is unknown here, so the caller must show the
    // number itself.
    default:
      return WideString();
  }
}

}  // namespace Registry

}  // namespace vlmx
