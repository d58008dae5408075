// Registry backups: a registry editor file that puts keys back as they stand now.
//
//   WriteRegistryBackup(u"before.reg", {u"HKEY_CURRENT_USER\\vellumix3"});
//   ... change the registry ...
//   vlmxstore reg-import before.reg      (or the Windows registry editor): everything as it was
//
// For each key the file holds "[-KEY]" (the key and all below it deleted), then the key and
// everything below it as it stands, values in their registry types. A key that does not exist
// gets the deletion alone, and so does a key whose parent does not exist: then the backup deletes
// its outermost missing ancestor instead, so keys a later change creates on the way go too.
#pragma once

#include <vector>

#include "platform/base/Types.h"
#include "platform/registry/RegEditFile.h"

namespace vlmx {

// The backup of the keys (full paths, a predefined key's name first, as in .reg files), as the
// bytes of a registry editor file. Raises EOSError "Cannot back up "<key>": <system text>" when a
// key can't be read.
RawBytes RegistryBackup(const std::vector<WideString>& keyPaths);

// Writes the backup to file, replacing it atomically; raises as RegistryBackup and EFCreateError
// when the file can't be written.
void WriteRegistryBackup(const WideString& file, const std::vector<WideString>& keyPaths);

// The keys a backup before applying a .reg file must hold: the paths of its entries, leaving out
// those below another entry's (names compared as the registry does).
std::vector<WideString> OutermostRegFileKeys(const std::vector<Registry::TRegFileKey>& keys);

}  // namespace vlmx
