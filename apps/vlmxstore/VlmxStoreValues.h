// vlmxstore's commands on raw registry values: reg-query, reg-add and reg-delete, with the types
// and data the Windows "reg query" and "reg add" print and take.
//
//   vlmx::QueryRegistryKey(ParseRegistryKey(u"HKCU\\Software\\x"), options, out);
//   Registry::ImportRegistryKeys({vlmx::RegistryAddition(key, options)}, u"add");
#pragma once

#include <iosfwd>

#include "apps/vlmxstore/VlmxStore.h"
#include "platform/registry/RegEditFile.h"

namespace vlmx {

// reg-query: the key's values as the options say (ValueGiven or DefaultValue, Recursive, Json),
// as text in the form of the Windows "reg query" or as one JSON document (both in the manual
// page). Raises EOSError "no such registry key", or "no such registry value "NAME"" for a
// missing named value (a missing default value is shown as "(value not set)" instead).
void QueryRegistryKey(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options, std::ostream& out);

// reg-add: the change as the entry of a registry editor file, for ImportRegistryKeys: the key
// alone, or the key with the value (--type, REG_SZ when not given; --data parsed as "reg add"
// does). Raises TToolUsageError for a type it does not take and data that type does not take,
// and for --type or --data without a value.
Registry::TRegFileKey RegistryAddition(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options);

// reg-delete: the deletion of the key (with everything below it) or of its value. Raises
// EOSError "no such registry key" or "no such registry value "NAME"" ("no default value") for
// what is not there, checked against the registry as it is.
Registry::TRegFileKey RegistryDeletion(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options);

// reg-dump's note about the values below the key that the registry storage does not read (types
// other than REG_SZ, REG_EXPAND_SZ, REG_DWORD and REG_BINARY): how many, the first as the dump
// would name it and its type, and where to see them; empty when there are none or the key can't
// be read.
WideString UnreadValuesNote(const TVlmxRegistryKey& key);

// The data of a value as the text reg query prints, and its type's name (REG_SZ; a type without
// a name as 0x followed by its number in hex).
WideString RegistryDataText(Registry::DWORD type, const RawBytes& data);
std::string RegistryTypeName(Registry::DWORD type);

}  // namespace vlmx
