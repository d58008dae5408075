// vlmxstore: a command-line tool for people who look after XML storage files and the registry.
//
//   vlmxstore dump FILE [--input-root NAME] [--input-prefix-hex]
//                                            the tree, one line per section and key
//   vlmxstore convert IN OUT [options]       IN read and written again as OUT with the writer's
//                                            options (--unicode, --root NAME, --no-indent, ...)
//   vlmxstore reg-dump [--registry DIR] KEY  the tree below KEY, as dump prints it
//   vlmxstore reg-export [--registry DIR] KEY FILE.reg
//                                            KEY and all below it as a .reg file of the Windows
//                                            registry editor (version 5.00)
//   vlmxstore reg-import [--registry DIR] [--backup FILE] FILE.reg
//                                            such a file (version 5.00 or REGEDIT4) applied to the
//                                            registry (with --backup, after writing FILE, a .reg
//                                            file that undoes it)
//   vlmxstore reg-query KEY [--value NAME | --default] [--recursive]
//                                            the raw values as the Windows "reg query" prints them
//   vlmxstore reg-add KEY [--value NAME | --default] [--type REG_...] [--data TEXT] [--backup FILE]
//   vlmxstore reg-delete KEY [--value NAME | --default] [--backup FILE]
//                                            one key or value made, set or deleted, all or nothing
//   KEY                                      a key path as the Windows registry tools take it
//                                            (TVlmxRegistryKey); without a predefined key's name
//                                            first, below HKEY_CURRENT_USER
//   --format=json                            dump, reg-dump, reg-query: one JSON document
//   --registry DIR                           the registry folder of the hive files (Linux; see
//                                            platform/registry/Registry.h); no effect on Windows
//   --decrypt, --key TEXT, --key-file FILE, --encrypt
//                                            read through / write with the programs' settings
//                                            encryptor (apps/catalogue/SettingsEncryptor.h), or
//                                            the same with the key TEXT or the key in FILE
//   vlmxstore --help | --version
//
//   std::istringstream in;
//   std::ostringstream out, err;
//   int status = RunVlmxStore({u"dump", u"settings.xml"}, in, out, err);
//
// The commands run in-process and follow the conventions of apps/common/ToolCommandLine.h:
// options before or after the command, "--opt=value" or "--opt value", "-" for standard input
// (in) or output (out); the exit status is 0 done, 1 the command failed ("vlmxstore: FILE: "
// and the library's message on err), 2 a usage error (a usage line on err). Text is written as
// UTF-8. File names are taken exactly as given (no extension is added). The output file is
// written by the atomic writer: a failed convert leaves it whole. A file the tool creates holds
// settings, so it is never more readable than its source: convert's output than IN (its owner's
// alone for "-"), reg-export's than the hive file it comes from; a file replaced keeps its
// permissions. A key file that others may read gets a warning on err.
#pragma once

#include <functional>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "apps/catalogue/TreeDump.h"
#include "platform/base/Types.h"
#include "platform/registry/RegEditFile.h"
#include "storage/registry/rsRegData.h"
#include "storage/xml/rsXmlData.h"

namespace vlmx {

class TComponent;
class TrsAesEncryptor;
class TrsStorage;

// The settings of one run, filled from the option table.
struct TVlmxStoreOptions {
  // Reading
  WideString InputRootName = u"DOCUMENT";
  bool InputPrefixHex = false;
  // Writing (an empty RootName writes the root element read)
  WideString RootName;
  bool Unicode = false;
  bool ValueInAttribute = false;
  bool PrefixHex = false;
  bool EncodeTab = false;
  bool EncodeCRLF = false;
  bool CompactHex = false;
  bool NoIndent = false;
  bool NoEOL = false;
  bool SaveEmptySections = false;
  // Encryption: the programs' settings encryptor (the whole tree, ECB, 256 bits, their key or
  // VLMX_SETTINGS_KEY) decrypts what is read and encrypts what is written; HasKey replaces the
  // key by Key (and implies Decrypt).
  bool Decrypt = false;
  bool Encrypt = false;
  bool HasKey = false;
  WideString Key;
  WideString KeyFile;  // read into Key (and HasKey set) before the command runs
  // The registry commands: the folder of the hive files (empty: the environment's choice).
  WideString RegistryDirectory;
  // reg-import, reg-add, reg-delete: the backup written before anything changes.
  WideString Backup;
  bool BackupGiven = false;
  // dump, reg-dump, reg-query: --format=json.
  bool Json = false;
  // reg-query, reg-add, reg-delete: the value (--value NAME, or the unnamed one with --default);
  // neither: the key.
  bool ValueGiven = false;
  bool DefaultValue = false;
  WideString ValueName;
  bool Recursive = false;  // reg-query
  // reg-add: the type (REG_SZ when not given) and the data as the Windows "reg add" takes them.
  WideString Type;
  bool TypeGiven = false;
  WideString Data;
  bool DataGiven = false;
};

// The storage and XML data a command works with, all owned by one owner component and built in
// one place (an encryptor joins the storage here). Load reads exactly the file named, or in for
// "-" (root element InputRootName); Save writes the file atomically, or to out for "-" (root
// element RootName), a new file no more readable than the one loaded. Failures raise the
// library's or the platform's exceptions.
class TVlmxStoreSession {
 public:
  explicit TVlmxStoreSession(const TVlmxStoreOptions& options);
  ~TVlmxStoreSession();
  TVlmxStoreSession(const TVlmxStoreSession&) = delete;
  TVlmxStoreSession& operator=(const TVlmxStoreSession&) = delete;

  void Load(const WideString& fileName, std::istream& in);
  void Save(const WideString& fileName, std::ostream& out);
  TrsStorage& Storage() { return *FStorage; }
  TrsXMLData& Data() { return *FData; }
  // Whether the tree read has the form of a wholly encrypted tree (one buffer key with the
  // empty name at the top and nothing else).
  bool LooksEncrypted();

 private:
  TComponent* FOwner;
  TrsStorage* FStorage;
  TrsXMLData* FData;
  TrsAesEncryptor* FEncryptor = nullptr;  // with an encryption option only
  bool FDecrypt = false, FEncrypt = false;
  WideString FSaveRootName;
  TrsXMLDataOptions FSaveOptions;
  WideString FInputName;  // the file loaded, "-" for standard input
};

// Whether a tree read has the form of a wholly encrypted tree: one buffer key with the empty name
// at the top and nothing else.
bool LooksWhollyEncrypted(TrsStorage& storage);

// A registry key as the registry commands take it: Registry::TRegKeyPath (RegEditFile.h).
using TVlmxRegistryKey = Registry::TRegKeyPath;
TVlmxRegistryKey ParseRegistryKey(WideStringView text);

// The registry commands' storage: the key through the registry storage data, in wide mode, with
// the settings encryptor as the options say (the same rules as the session); the key must be
// below its predefined key. Load raises EOSError when the key can't be opened ("no such registry
// key" for a missing one, the system's text otherwise), and the library's and the platform's
// exceptions otherwise.
class TVlmxRegistrySession {
 public:
  TVlmxRegistrySession(const TVlmxStoreOptions& options, const TVlmxRegistryKey& key);
  ~TVlmxRegistrySession();
  TVlmxRegistrySession(const TVlmxRegistrySession&) = delete;
  TVlmxRegistrySession& operator=(const TVlmxRegistrySession&) = delete;

  void Load();
  TrsStorage& Storage() { return *FStorage; }

 private:
  TComponent* FOwner;
  TrsStorage* FStorage;
  TrsAesEncryptor* FEncryptor = nullptr;
  TVlmxRegistryKey FKey;
};

// EOSError for a registry call's code: "no such registry key" for ERROR_FILE_NOT_FOUND (the
// system's text speaks of a file), the system's text otherwise.
[[noreturn]] void RaiseRegistryError(Registry::LSTATUS code);

// The storage's root key of a predefined key (rkCurrentUser for HKEY_CURRENT_USER).
TrsRegRootKey RegistryRootKeyOf(Registry::HKEY root);

// reg-export: the .reg file (UTF-16LE) of the key and everything below it. Raises EOSError as
// TVlmxRegistrySession::Load does when the key can't be read.
RawBytes ExportRegistryFile(const TVlmxRegistryKey& key);
// The same bytes handed to sink in pieces as the keys are read (nothing before the key opens);
// what sink raises ends the export.
void ExportRegistryFile(const TVlmxRegistryKey& key, const std::function<void(std::string_view)>& sink);

int RunVlmxStore(const std::vector<WideString>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace vlmx
