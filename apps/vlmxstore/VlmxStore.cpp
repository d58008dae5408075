// vlmxstore: the option table, the argument parser and the commands (the registry commands'
// session, export and import are in VlmxStoreRegistry.cpp).
#include "apps/vlmxstore/VlmxStore.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <vector>

#include "apps/catalogue/RegistryBackup.h"
#include "apps/catalogue/SettingsEncryptor.h"
#include "apps/catalogue/StorageMedium.h"
#include "apps/common/RegistryDirectoryScope.h"
#include "apps/common/ToolCommandLine.h"
#include "apps/vlmxstore/VlmxStoreValues.h"
#include "crypto/rsAesEncryptor.h"
#include "framework/components/Component.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"
#include "platform/core/AtomicFileStream.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Streams.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Files.h"
#include "platform/registry/RegEditFile.h"
#include "platform/registry/Registry.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

namespace vlmx {

// ---- The session ----------------------------------------------------------------------------

TVlmxStoreSession::TVlmxStoreSession(const TVlmxStoreOptions& options) : FOwner(new TComponent(nullptr)) {
  // The components are created with FOwner as their owner, so the destructor frees them by freeing
  // FOwner alone.
  FStorage = new TrsStorage(FOwner);
  FStorage->SetOptions(options.SaveEmptySections ? TrsStorageOptions{soSaveEmptySection}
                                                 : TrsStorageOptions{});
  FData = new TrsXMLData(FOwner);
  FData->SetOptions({});
  FData->SetFileDir(fdCustom);
  // The data starts with the settings for reading; those for writing wait in FSaveRootName and
  // FSaveOptions until Save puts them in. With --root=SET a document is read under DOCUMENT and
  // written under SET; without --root the name read is also the name written.
  FData->SetRootName(options.InputRootName);
  FSaveRootName = options.RootName.empty() ? options.InputRootName : options.RootName;
  FData->SetUnicode(options.Unicode);
  // The hex prefix is the one XML option that reading takes from the command line, and it is
  // separate from the one for writing: --input-prefix-hex without --prefix-hex reads values with
  // 0x and writes them without it.
  FData->SetXMLOptions(options.InputPrefixHex ? TrsXMLDataOptions{doPrefixInHexStr} : TrsXMLDataOptions{});
  TrsXMLDataOptions xml;
  if (options.ValueInAttribute) xml.Include(doKeyValueInAttribute);
  if (options.PrefixHex) xml.Include(doPrefixInHexStr);
  if (options.EncodeTab) xml.Include(doEncodeTab);
  if (options.EncodeCRLF) xml.Include(doEncodeCRLF);
  FSaveOptions = xml;
  TrsXMLCompactOptions compact;
  if (options.CompactHex) compact.Include(coHexStr);
  if (options.NoIndent) compact.Include(coIndent);
  if (options.NoEOL) compact.Include(coEOL);
  FData->SetCompactOptions(compact);
  FStorage->SetStorageData(FData);
  // A key implies decryption on load but not encryption on save. "convert --key K IN OUT" reads IN
  // with K and writes OUT plain; adding --encrypt writes it with K as well.
  FDecrypt = options.Decrypt || options.HasKey;
  FEncrypt = options.Encrypt;
  if (FDecrypt || FEncrypt) {
    FEncryptor = CreateSettingsEncryptor(FOwner);
    // With --decrypt or --encrypt alone the encryptor keeps the key set-up that
    // CreateSettingsEncryptor gave it; a key from --key or --key-file takes its place.
    if (options.HasKey) {
      FEncryptor->SetKeyVariable(u"");
      FEncryptor->SetKey(options.Key);
    }
    FStorage->SetEncryptor(FEncryptor);
  }
}

TVlmxStoreSession::~TVlmxStoreSession() { Free(FOwner); }

namespace {
// The whole of standard input; raises EReadError when it can't be read.
std::string ReadAll(std::istream& in) {
  // Stream buffer iterators take the bytes as they are, white space included, which an ordinary
  // formatted read would skip.
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reading through the iterators stops at an error just as it does at the end of the input and
  // doesn't set the stream's state, so the buffer itself is asked for its error. With another kind
  // of buffer the cast gives null and the stream's bad() is what remains to test.
  const auto* buffer = dynamic_cast<const TStandardInputBuf*>(in.rdbuf());
  if (in.bad() || (buffer != nullptr && buffer->Error() != 0))
    throw EReadError(u"Cannot read standard input. " +
                     SysErrorMessage(buffer != nullptr ? buffer->Error() : 0));
  return bytes;
}
}  // namespace

// The input is opened or read whole before the session changes, so a missing file leaves the
// storage as it was. The stream closes when Load returns and is therefore not held open while a
// later Save replaces a file of the same name.
void TVlmxStoreSession::Load(const WideString& fileName, std::istream& in) {
  // The file named, not the data's FullFileName (which would add ".xml" to a name without one),
  // read straight into the data's stream.
  std::unique_ptr<TStream> content;
  if (fileName == u"-") {
    const std::string bytes = ReadAll(in);
    auto memory = std::make_unique<TMemoryStream>();
    // Writing leaves the position at the end of the memory stream. That does no harm, because
    // CopyFrom with a count of 0 below goes back to the start and copies the whole source.
    memory->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    content = std::move(memory);
  } else {
    content = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
  }
  // Save needs this name again: a new file takes its access from the input file, or is made
  // private when the input was standard input and there is no file to follow.
  FInputName = fileName;
  FData->SetFileName(fileName);
  FData->SetOnLoadFromStream([&content](TObject*, TStream* stream, bool&) { stream->CopyFrom(*content, 0); });
  // The hook refers to the local variable content, so it must be gone when Load ends, also by an
  // exception. This guard is declared after content and is thus destroyed before it.
  struct Unhook {
    TrsXMLData* Data;
    ~Unhook() { Data->SetOnLoadFromStream(nullptr); }
  } unhook{FData};
  // The one encryptor serves both directions and is switched for each: here by FDecrypt, in Save
  // by FEncrypt. Otherwise "convert --encrypt" would try to decrypt a plain input.
  if (FEncryptor) FEncryptor->SetActive(FDecrypt);
  FStorage->Load();
}

namespace {
// Standard output as a stream for the writer: the document goes out as it is produced. A write
// error is left to the stream's state, which the program checks when it flushes at the end.
class TOutputStream : public TStream {
 public:
  explicit TOutputStream(std::ostream& out) : FOut(out) {}
  // The stream is for writing, so a read reports the end at once.
  int64_t Read(void*, int64_t) override { return 0; }
  // The full count is reported even after out has failed, so the writer runs on to its end and the
  // failure shows later in the state of out. FWritten counts those bytes too, which keeps the
  // position consistent for the writer.
  int64_t Write(const void* buffer, int64_t count) override {
    if (count > 0 && FOut) FOut.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    if (count > 0) FWritten += count;
    return std::max<int64_t>(count, 0);
  }
  // What has gone out can't be revisited, so a seek succeeds just when it leads to the present
  // position. After 100 bytes, offset 0 from the current position or the end gives 100, and so
  // does offset 100 from the beginning; offset 0 from the beginning gives -1.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t to = origin == TSeekOrigin::soBeginning ? offset : FWritten + offset;
    return to == FWritten ? FWritten : -1;
  }
  int64_t Size() override { return FWritten; }

 private:
  std::ostream& FOut;
  // Both the position and the size, which are the same for a stream that can only grow at its end.
  int64_t FWritten = 0;
};
}  // namespace

// Call this after Load: it replaces the root name and XML options for reading with those for
// writing and doesn't put the former back, so a Load after it would look for the output's root
// name.
void TVlmxStoreSession::Save(const WideString& fileName, std::ostream& out) {
  FData->SetFileName(fileName);
  FData->SetRootName(FSaveRootName);
  FData->SetXMLOptions(FSaveOptions);
  if (FEncryptor) FEncryptor->SetActive(FEncrypt);
  // The save target is a local stream in one of the branches below; the guard keeps FData from
  // holding a pointer to it once Save has returned or thrown.
  struct Unhook {
    TrsXMLData* Data;
    ~Unhook() { Data->SetSaveTarget(nullptr); }
  } unhook{FData};
  if (fileName == u"-") {
    TOutputStream output(out);
    FData->SetSaveTarget(&output);
    FStorage->Save();
  } else {
    // The file named (no extension added), replaced atomically; the document reaches its
    // temporary file as it is produced.
    TAtomicFileStream file(fileName,
                           FInputName == u"-" ? TNewFileAccess::Private() : TNewFileAccess::Like(FInputName));
    FData->SetSaveTarget(&file);
    FStorage->Save();
    // An exception while the document is being written skips this line, so the named file isn't
    // replaced by a partial one.
    file.Commit();
  }
}

bool TVlmxStoreSession::LooksEncrypted() { return LooksWhollyEncrypted(*FStorage); }

// Judges by shape alone: one key in the whole tree, no sections, and that key the unnamed binary
// one at the top. A tree with section a and key a\k has counts 1 and 1 and is refused before its
// type is looked at. The answer means something just for a tree loaded without decryption, since a
// decrypted one has its real keys and sections.
bool LooksWhollyEncrypted(TrsStorage& storage) {
  if (storage.TotalKeyCount() != 1 || storage.TotalSectionCount() != 0) return false;
  return storage.KeyType(u"\\") == kvBuffer;
}

// ---- Arguments ------------------------------------------------------------------------------

namespace {
// One bit for each command, so that an option can name several commands in one mask. The reading
// options have 1 | 2 | 4 = 7, and RunVlmxStore accepts an option when its mask shares a bit with
// the command's. A new command needs the next free bit.
enum : unsigned {
  cmDump = 1,
  cmConvert = 2,
  cmRegDump = 4,
  cmRegExport = 8,
  cmRegImport = 16,
  cmRegQuery = 32,
  cmRegAdd = 64,
  cmRegDelete = 128
};
// Used in two ways: as the mask of --registry, and in RunCommand to send a command to
// RunRegistryCommand and not to a file session.
constexpr unsigned kRegistryCommands =
    cmRegDump | cmRegExport | cmRegImport | cmRegQuery | cmRegAdd | cmRegDelete;

// Name is compared exactly, case included, and Files is an exact number, not a minimum. Usage and
// Help are printed by PrintHelp.
struct TCommandSpec {
  const char16_t* Name;
  unsigned Mask;
  size_t Files;  // the number of arguments after the command
  const char* Usage;
  const char* Help;
};

const TCommandSpec kCommands[] = {
    {u"dump", cmDump, 1,
     "vlmxstore dump FILE [--input-root NAME] [--input-prefix-hex] [--decrypt | --key TEXT | --key-file "
     "FILE] [--format=json]",
     "print the tree of an XML storage file"},
    {u"convert", cmConvert, 2, "vlmxstore convert IN OUT [options]", "read IN and write it again as OUT"},
    {u"reg-dump", cmRegDump, 1,
     "vlmxstore reg-dump [--registry DIR] KEY [--decrypt | --key TEXT | --key-file FILE] [--format=json]",
     "print the tree stored below a registry key"},
    {u"reg-export", cmRegExport, 2, "vlmxstore reg-export [--registry DIR] KEY FILE.reg",
     "write a key and all below it as a registry editor file"},
    {u"reg-import", cmRegImport, 1, "vlmxstore reg-import [--registry DIR] [--backup FILE] FILE.reg",
     "apply a registry editor file to the registry"},
    {u"reg-query", cmRegQuery, 1,
     "vlmxstore reg-query [--registry DIR] KEY [--value NAME | --default] [--recursive] [--format=json]",
     "print a key's raw values as the Windows reg query does"},
    {u"reg-add", cmRegAdd, 1,
     "vlmxstore reg-add [--registry DIR] KEY [--value NAME | --default] [--type REG_...] [--data TEXT] "
     "[--backup FILE]",
     "make a key, or set one of its values"},
    {u"reg-delete", cmRegDelete, 1,
     "vlmxstore reg-delete [--registry DIR] KEY [--value NAME | --default] [--backup FILE]",
     "delete a key with all below it, or one of its values"},
};

// Repeats the usage lines of kCommands in wrapped form, so a changed or added command has to be
// edited in both places.
const char kUsage[] =
    "usage: vlmxstore dump FILE [--input-root NAME] [--input-prefix-hex] [--decrypt | --key TEXT | "
    "--key-file FILE] [--format=json]\n"
    "       vlmxstore convert IN OUT [options]\n"
    "       vlmxstore reg-dump [--registry DIR] KEY [--decrypt | --key TEXT | --key-file FILE] "
    "[--format=json]\n"
    "       vlmxstore reg-export [--registry DIR] KEY FILE.reg\n"
    "       vlmxstore reg-import [--registry DIR] [--backup FILE] FILE.reg\n"
    "       vlmxstore reg-query [--registry DIR] KEY [--value NAME | --default] [--recursive] "
    "[--format=json]\n"
    "       vlmxstore reg-add [--registry DIR] KEY [--value NAME | --default] [--type REG_...] "
    "[--data TEXT] [--backup FILE]\n"
    "       vlmxstore reg-delete [--registry DIR] KEY [--value NAME | --default] [--backup FILE]\n"
    "       vlmxstore --help | --version\n";

const char kHelpTail[] =
    "\n"
    "Options may come before or after the command; a value follows its option as the next\n"
    "argument or after '=' (--root=NAME). '--' ends the options. A FILE (IN, OUT) given as '-'\n"
    "is standard input or standard output.\n"
    "\n"
    "Keys: --key TEXT shows the key to every user of the machine (in the process list); prefer\n"
    "--key-file FILE, whose first line is the key (UTF-8). An empty key is refused; an empty\n"
    "VLMX_SETTINGS_KEY counts as unset.\n"
    "\n"
    "Encodings: a document that starts with a UTF-16 byte-order mark (FF FE or FE FF) is read as\n"
    "UTF-16; any other document is read as 8-bit text in the ANSI code page (Windows-1252 on\n"
    "Linux), also when its XML declaration names UTF-8. convert writes 8-bit text in that code\n"
    "page (characters it lacks become '?', with one warning naming the first key that held one),\n"
    "or UTF-16LE with a byte-order mark with --unicode.\n"
    "\n"
    "dump output (UTF-8), one line per item, depth first: the keys of the top level, then each\n"
    "section followed by its own keys and sections, in the storage's order:\n"
    "  section   FULL-NAME\\ TAB section                     for example  a\\b\\<TAB>section\n"
    "  key       \\FULL-NAME TAB TYPE TAB TEXT              for example  \\a\\b\\k<TAB>kvInteger<TAB>12\n"
    "TYPE is kvEmpty, kvString, kvBuffer, kvInteger, kvFloat, kvCurrency, kvDateTime, kvBoolean,\n"
    "kvPoint, kvInt64 or kvPointer; TEXT is the value as text (binary values as hex pairs) with\n"
    "backslash, TAB, CR and LF written as \\\\, \\t, \\r, \\n and other control characters as \\xHH.\n"
    "A wholly encrypted file read without a key shows one key, \\<TAB>kvBuffer, and a note.\n"
    "\n"
    "--format=json prints one JSON document instead (its schema: the manual page, JSON OUTPUT).\n"
    "\n"
    "Registry: KEY is a key path as the Windows registry tools write it, HKCU\\vellumix3 or\n"
    "hklm/Software/x (HKCU, HKLM, HKCR, HKU, HKCC or their full names, case ignored; '\\' or '/'\n"
    "between names); without one of them first it is below HKEY_CURRENT_USER. reg-dump prints the\n"
    "tree stored there as dump does. reg-export writes the key and all below it as a file of the\n"
    "Windows registry editor (\"Windows Registry Editor Version 5.00\", UTF-16LE with a byte-order\n"
    "mark); reg-import applies such a file, or a REGEDIT4 one (8-bit text in the ANSI code page):\n"
    "keys, values, \"name\"=- and [-key] deletions. reg-query prints the raw values as the Windows\n"
    "reg query does (every type; binary data as hex, REG_MULTI_SZ strings joined by \\0). reg-add\n"
    "makes a key or sets a value (replacing it) with the types and data of the Windows reg add:\n"
    "REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (\\0 between strings), REG_DWORD, REG_QWORD and\n"
    "REG_DWORD_BIG_ENDIAN (decimal, or hex after 0x), REG_BINARY and REG_NONE (hex digits).\n"
    "reg-delete deletes a value, or a key and all below it. Each change is made wholly or not at\n"
    "all; with --backup FILE it first writes FILE, a registry editor file that puts every key the\n"
    "change touches back as it was (vlmxstore reg-import FILE undoes it), and changes nothing when\n"
    "FILE can't be written. On Linux the registry is the hive\n"
    "files user.reg (HKEY_CURRENT_USER) and system.reg in the registry folder: --registry DIR,\n"
    "else $VLMX_REGISTRY, else $WINEPREFIX, else $XDG_DATA_HOME/vellumix/registry\n"
    "(~/.local/share/vellumix/registry); a folder named by the first three must exist, only the\n"
    "default one is made. A Wine prefix is such a folder; while its wineserver runs it is read\n"
    "with a note and never written (stop the server with WINEPREFIX=DIR wineserver -k).\n"
    "\n"
    "Exit status: 0 done; 1 the command failed (\"vlmxstore: FILE: \" and the reason on standard\n"
    "error, also for a write error on standard output; \"FILE:LINE:COLUMN: \" for a document that\n"
    "is not well-formed); 2 a bad option or argument.\n";

// The option table: each option sets its field of o.
std::vector<TToolOption> OptionTable(TVlmxStoreOptions& o) {
  const unsigned both = cmDump | cmConvert;
  const unsigned reading = cmDump | cmConvert | cmRegDump;
  // The handlers hold references to fields of o, so o must outlive the returned table and stay
  // where it is; a copy of o wouldn't see the values they set.
  auto set = [](bool& field) { return [&field](const WideString&) { field = true; }; };
  auto text = [](WideString& field) { return [&field](const WideString& v) { field = v; }; };
  return {
      {u"--input-root", "NAME", "root element looked for when reading (default DOCUMENT)",
       text(o.InputRootName), both},
      {u"--input-prefix-hex", nullptr, "binary values read carry the prefix 0x", set(o.InputPrefixHex), both},
      {u"--decrypt", nullptr, "decrypt as the programs do (their key, or VLMX_SETTINGS_KEY)", set(o.Decrypt),
       reading},
      {u"--key", "TEXT", "as --decrypt (and --encrypt) with the key TEXT",
       [&o](const WideString& v) {
         if (v.empty()) throw TToolUsageError{"option '--key' needs a key, not an empty text"};
         o.HasKey = true;
         o.Key = v;
         // The two key options cancel each other and the one handled last counts. --key A followed
         // by --key-file F leaves HasKey false and KeyFile F, and RunCommand then reads F and sets
         // HasKey again; in the other order KeyFile is empty and A is used.
         o.KeyFile.clear();
       },
       reading},
      {u"--key-file", "FILE", "as --key with the key read from the first line of FILE",
       [&o](const WideString& v) {
         o.KeyFile = v;
         o.HasKey = false;
       },
       reading},
      {u"--registry", "DIR", "the registry folder of the hive files (reg-*; Linux)",
       text(o.RegistryDirectory), kRegistryCommands},
      {u"--backup", "FILE", "first write a .reg file that undoes the change (reg-import, -add, -delete)",
       [&o](const WideString& v) {
         o.Backup = v;
         // The flag tells an empty file name from no option at all, so RunRegistryCommand can
         // refuse the first and skip the backup for the second.
         o.BackupGiven = true;
       },
       cmRegImport | cmRegAdd | cmRegDelete},
      {u"--format", "FORMAT", "text (the default) or json (dump, reg-dump, reg-query)",
       [&o](const WideString& v) {
         if (v != u"text" && v != u"json")
           throw TToolUsageError{"option '--format' takes text or json, not '" + WideToNative(v) + "'"};
         // Assigned in both cases, not just set for json, so a later --format=text undoes an
         // earlier --format=json.
         o.Json = v == u"json";
       },
       cmDump | cmRegDump | cmRegQuery},
      {u"--value", "NAME", "the value NAME of the key (reg-query, reg-add, reg-delete)",
       [&o](const WideString& v) {
         // In the registry an empty name means the unnamed value. That one has its own option, so
         // an empty argument here, perhaps from an unset shell variable, is refused and doesn't
         // select it.
         if (v.empty())
           throw TToolUsageError{"option '--value' needs a name (--default for the unnamed value)"};
         o.ValueGiven = true;
         o.ValueName = v;
       },
       cmRegQuery | cmRegAdd | cmRegDelete},
      {u"--default", nullptr, "the key's unnamed (default) value (reg-query, reg-add, reg-delete)",
       set(o.DefaultValue), cmRegQuery | cmRegAdd | cmRegDelete},
      {u"--recursive", nullptr, "also every key below (reg-query)", set(o.Recursive), cmRegQuery},
      {u"--type", "REG_...", "the value's type, REG_SZ by default (reg-add)",
       [&o](const WideString& v) {
         o.Type = v;
         o.TypeGiven = true;
       },
       cmRegAdd},
      {u"--data", "TEXT", "the value's data as the Windows reg add takes it (reg-add)",
       [&o](const WideString& v) {
         o.Data = v;
         // Keeps --data with an empty text apart from no --data; the text alone would look the
         // same in both cases.
         o.DataGiven = true;
       },
       cmRegAdd},
      {u"--encrypt", nullptr, "write the whole tree encrypted as the programs do", set(o.Encrypt), cmConvert},
      {u"--root", "NAME", "root element written (default: the one read)", text(o.RootName), cmConvert},
      {u"--unicode", nullptr, "write UTF-16LE with a byte-order mark instead of 8-bit text", set(o.Unicode),
       cmConvert},
      {u"--value-in-attribute", nullptr, "write key values in a value attribute", set(o.ValueInAttribute),
       cmConvert},
      {u"--prefix-hex", nullptr, "binary values carry the prefix 0x", set(o.PrefixHex), cmConvert},
      {u"--encode-tab", nullptr, "write TAB in values as &tab;", set(o.EncodeTab), cmConvert},
      {u"--encode-crlf", nullptr, "write CR and LF in values as &cr; and &lf;", set(o.EncodeCRLF), cmConvert},
      {u"--compact-hex", nullptr, "binary values as bare digit pairs", set(o.CompactHex), cmConvert},
      {u"--no-indent", nullptr, "no indentation", set(o.NoIndent), cmConvert},
      {u"--no-eol", nullptr, "no line breaks between elements", set(o.NoEOL), cmConvert},
      {u"--save-empty-sections", nullptr, "also write sections that have neither keys nor sections",
       set(o.SaveEmptySections), cmConvert},
  };
}

void PrintHelp(std::ostream& out, const std::vector<TToolOption>& options) {
  out << "vlmxstore: inspect and convert XML storage files and registry settings.\n\ncommands:\n";
  for (const TCommandSpec& c : kCommands) out << "  " << c.Usage << "\n      " << c.Help << "\n";
  out << "  vlmxstore --help | --version\n\noptions:\n";
  for (const TToolOption& o : options) {
    std::string name = WideToUtf8(o.Name);
    if (o.ValueName) name += std::string(" ") + o.ValueName;
    // Pads the name to 24 columns: "--root NAME" has 11 characters and gets 13 spaces. A name of
    // 24 or more gets one space; without that test the unsigned subtraction would wrap to a huge
    // count. The mark "(convert)" is for options of convert alone, so the shared ones name their
    // commands in their own help text where needed.
    out << "  " << name << std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') << o.Help
        << (o.Commands == cmConvert ? " (convert)" : "") << "\n";
  }
  out << kHelpTail;
}

// For messages only. Opening and reading go by the argument itself, which stays "-", so the result
// must not be passed on as a file name.
WideString DisplayName(const WideString& file, bool output) {
  if (file != u"-") return file;
  return output ? kToolStandardOutput : kToolStandardInput;
}

// The key from the first line of a key file (UTF-8, its line end removed); a warning on err when
// others may read the file, as for a private key.
WideString ReadKeyFile(const WideString& keyFile, std::istream& in, std::ostream& err,
                       const TToolProgram& tool) {
  return WithFile(DisplayName(keyFile, false), [&] {
    std::string bytes;
    if (keyFile == u"-") {
      bytes = ReadAll(in);
    } else {
      TFileStream file(keyFile, fmOpenRead | fmShareDenyWrite);
      // Tested after the file has been opened, so a missing file gives the open error first. The
      // warning doesn't stop the command.
      if (ReadableByOthers(keyFile)) {
        const WideString quoted = u"\"" + keyFile + u"\"";
        tool.Report(err, WideString(),
                    u"warning: key file " + quoted +
                        u" is readable by others; it should be readable by its owner alone (chmod 600 " +
                        quoted + u")");
      }
      bytes.resize(static_cast<size_t>(file.Size()));
      // Cut to the number of bytes actually read, so a file that gave fewer than its size leaves
      // no zero bytes at the end of the key.
      bytes.resize(static_cast<size_t>(file.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
    }
    // Either line end character stops the key, so "abc\r\nxyz" and "abc\nxyz" both give "abc".
    // Spaces stay part of the key. A file that begins with a line end has an empty first line and
    // is refused below, even when text follows.
    const size_t end = bytes.find_first_of("\r\n");
    if (end != std::string::npos) bytes.resize(end);
    if (bytes.empty()) throw EReadError(u"The key file holds no key.");
    return Utf8ToWide(bytes);
  });
}

// The key a registry command names; one below its predefined key when the command needs one.
TVlmxRegistryKey KeyArgument(const WideString& arg, bool below) {
  // A bare root such as HKCU leaves SubKey empty. When below is set this is a usage error, raised
  // before the registry is touched; otherwise the root itself is accepted.
  TVlmxRegistryKey key = ParseRegistryKey(arg);
  if (below && key.SubKey.empty())
    throw TToolUsageError{"a key path below " + WideToUtf8(key.RootName) + " is needed, not '" +
                          WideToNative(arg) + "'"};
  return key;
}

// Writes the --backup file of a command that changes the registry, when one is asked for.
void WriteBackupOption(const TVlmxStoreOptions& options, const std::vector<WideString>& keyPaths) {
  // Callers run this before they change anything: an exception from the backup then ends the
  // command with the registry as it was. Without --backup it does nothing.
  if (options.BackupGiven) WithFile(options.Backup, [&] { WriteRegistryBackup(options.Backup, keyPaths); });
}

int RunRegistryCommand(const TCommandSpec& command, const std::vector<WideString>& files,
                       const TVlmxStoreOptions& options, std::istream& in, std::ostream& out,
                       std::ostream& err, const TToolProgram& tool) {
  const TRegistryDirectoryScope directory(options.RegistryDirectory);  // --registry for this run only
  // These checks come before any file or key is read. A backup has to be a named file, so "-"
  // isn't taken as standard output here, unlike for the other file arguments.
  if (options.BackupGiven && (options.Backup.empty() || options.Backup == u"-"))
    throw TToolUsageError{"option '--backup' needs a file"};
  if (options.ValueGiven && options.DefaultValue)
    throw TToolUsageError{"options '--value' and '--default' exclude each other"};
  if (command.Mask == cmRegImport) {
    const WideString name = DisplayName(files[0], false);
    std::string bytes;
    WithFile(name, [&] {
      if (files[0] == u"-") {
        bytes = ReadAll(in);
      } else {
        TFileStream file(files[0], fmOpenRead | fmShareDenyWrite);
        bytes.resize(static_cast<size_t>(file.Size()));
        bytes.resize(static_cast<size_t>(file.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
      }
    });
    std::vector<Registry::TRegFileKey> keys;
    try {
      // The whole file is parsed before the backup and the import, so a mistake in its last line
      // still means that no backup is written and no key changed.
      keys = Registry::ParseRegFile(bytes, name);
    } catch (const Registry::ERegFileError& e) {
      throw TToolError{WideString(), e.Message()};  // the message names the file and the line
    }
    std::string().swap(bytes);  // the file is read: its bytes (twice the hive's size or more) go
    // The backup must come between parsing and importing: it needs the parsed keys to know what to
    // keep, and it has to record them before they change.
    WriteBackupOption(options, OutermostRegFileKeys(keys));
    WithFile(name, [&] { Registry::ImportRegistryKeys(keys); });
    return kToolOk;
  }
  const bool value = options.ValueGiven || options.DefaultValue;
  // Dumping, exporting and deleting a whole key need a path below the root; querying, adding and
  // deleting a value don't. So "reg-delete HKCU" is refused, while "reg-delete HKCU --value x"
  // goes on.
  const TVlmxRegistryKey key =
      KeyArgument(files[0], command.Mask == cmRegDump || command.Mask == cmRegExport ||
                                (command.Mask == cmRegDelete && !value));
  const WideString path = key.Path();
  if (command.Mask == cmRegAdd || command.Mask == cmRegDelete) {
    const bool add = command.Mask == cmRegAdd;
    // An addition or deletion is expressed as one entry of a registry file and applied by the same
    // ImportRegistryKeys as reg-import. It is built before the backup is written, so a change that
    // can't be built leaves no backup file behind.
    const Registry::TRegFileKey change =
        add ? vlmx::RegistryAddition(key, options)
            : WithFile(path, [&] { return vlmx::RegistryDeletion(key, options); });
    WriteBackupOption(options, {path});
    WithFile(path, [&] { Registry::ImportRegistryKeys({change}, add ? u"add" : u"delete"); });
    return kToolOk;
  }
  if (command.Mask == cmRegQuery) {
    WithFile(path, [&] { vlmx::QueryRegistryKey(key, options, out); });
    return kToolOk;
  }
  if (command.Mask == cmRegExport) {
    const WideString output = DisplayName(files[1], true);
    if (files[1] == u"-") {
      // Collected whole before the first byte goes out, so a key that can't be read puts no
      // partial export on standard output. The price is the memory for the complete file.
      const RawBytes bytes = WithFile(path, [&] { return ExportRegistryFile(key); });
      WithFile(output, [&] { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
      return kToolOk;
    }
    // Written as the keys are read: the file is more than twice the size of the hive it comes
    // from. Made with the first piece, so a key that can't be read leaves the file alone.
    std::unique_ptr<TAtomicFileWriter> file;
    WithFile(path, [&] {
      // Reading the key and writing the file take turns here, and each has its own WithFile: the
      // outer one is for errors of the key, the inner one for errors of the output file.
      ExportRegistryFile(key, [&](std::string_view piece) {
        WithFile(output, [&] {
          if (!file)
            file = std::make_unique<TAtomicFileWriter>(
                DefaultFileSystem(), files[1],
                TNewFileAccess::Like(RegistryMediumName(RegistryRootKeyOf(key.Root), key.SubKey)));
          file->Append(piece.data(), piece.size());
        });
      });
    });
    if (!file) throw TToolError{output, u"nothing was exported"};  // the export always writes a header
    // Reached once the export has run to its end. An exception from reading or appending skips it,
    // and what was appended so far doesn't replace the named file.
    WithFile(output, [&] { file->Commit(); });
    return kToolOk;
  }
  // The other registry commands have returned by now, so the rest is reg-dump. A command added to
  // kRegistryCommands needs its own branch above, or it would end up here.
  TVlmxRegistrySession session(options, key);
  WithFile(path, [&] { session.Load(); });
  // Without a key the encrypted tree is still printed, as its one binary key; the note tells the
  // user why there is so little. Notes go to err, so the output stays fit for other programs to
  // read, JSON included.
  if (!options.Decrypt && !options.HasKey && LooksWhollyEncrypted(session.Storage()))
    tool.Report(err, path,
                u"note: the tree is encrypted as a whole; read it with --decrypt, --key or --key-file");
  const WideString unread = vlmx::UnreadValuesNote(key);
  if (!unread.empty()) tool.Report(err, path, unread);
  if (options.Json)
    DumpTreeJson(session.Storage(), out);
  else
    DumpTree(session.Storage(), out);
  return kToolOk;
}

int RunCommand(const TCommandSpec& command, const std::vector<WideString>& files, TVlmxStoreOptions& options,
               std::istream& in, std::ostream& out, std::ostream& err, const TToolProgram& tool) {
  // The key file is read before a session is made, because the session's constructor takes the key
  // from the options. It also comes before the registry branch, so both kinds of command find the
  // key in the same fields.
  if (!options.KeyFile.empty()) {
    // Standard input can be read once, and the key would use it up. files[0] exists because
    // RunVlmxStore has checked the number of arguments and each command takes at least one.
    if (options.KeyFile == u"-" && files[0] == u"-")
      throw TToolUsageError{"standard input can't hold both the key and the input"};
    options.Key = ReadKeyFile(options.KeyFile, in, err, tool);
    options.HasKey = true;
  }
  if ((command.Mask & kRegistryCommands) != 0)
    return RunRegistryCommand(command, files, options, in, out, err, tool);
  TVlmxStoreSession session(options);
  const WideString input = DisplayName(files[0], false);
  WithFile(input, [&] { session.Load(files[0], in); });
  if (command.Mask == cmDump) {
    // Asked just when no key was given: after decryption, a small tree that happens to have this
    // shape shouldn't be called encrypted. The command still succeeds.
    if (!options.Decrypt && !options.HasKey && session.LooksEncrypted())
      tool.Report(err, input,
                  u"note: the tree is encrypted as a whole; read it with --decrypt, --key or --key-file");
    if (options.Json)
      DumpTreeJson(session.Storage(), out);
    else
      DumpTree(session.Storage(), out);
  } else {
    const WideString output = DisplayName(files[1], true);
    WithFile(output, [&] { session.Save(files[1], out); });
    // Asked after Save, because characters are replaced while the document is written. The output
    // is complete by then, so the user gets a warning and the file stays.
    if (session.Data().CharactersReplaced())
      ShowToolWarning(output, ReplacedCharactersWarning(session.Data().FirstReplacedItem()));
  }
  return kToolOk;
}
}  // namespace

int RunVlmxStore(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                 std::ostream& err) {
  // The order of declaration matters: the table's handlers refer to options, and the help function
  // and tool.Main refer to the table. The function given to tool.Main sees the options as the
  // handlers have filled them.
  TVlmxStoreOptions options;
  const std::vector<TToolOption> table = OptionTable(options);
  TToolProgram tool{"vlmxstore", kUsage, [&table](std::ostream& o) { PrintHelp(o, table); }};
  return tool.Main(args, out, err, table, [&](const TToolArguments& a) {
    if (a.Positional.empty()) throw TToolUsageError{"no command given"};
    const TCommandSpec* command = nullptr;
    // The names in kCommands differ, so at most one matches and the loop needs no early exit.
    for (const TCommandSpec& c : kCommands) {
      if (a.Positional[0] == c.Name) command = &c;
    }
    if (command == nullptr) throw TToolUsageError{"unknown command '" + WideToNative(a.Positional[0]) + "'"};
    // Options may stand before the command, so whether they fit can be checked only once it is
    // known. For "--recursive dump F" the masks are 32 and 1, which share no bit, and the option
    // is refused instead of being ignored.
    for (const TToolOption* o : a.Given) {
      if ((o->Commands & command->Mask) == 0)
        throw TToolUsageError{"unknown option '" + WideToUtf8(o->Name) + "' for " +
                              WideToUtf8(command->Name)};
    }
    const std::vector<WideString> files(a.Positional.begin() + 1, a.Positional.end());
    // RunCommand and RunRegistryCommand index files[0] and files[1] without testing, so this exact
    // count is what they rely on. "convert a" fails with "convert takes 2 files", and "reg-dump"
    // alone with "reg-dump takes 1 argument".
    if (files.size() != command->Files)
      throw TToolUsageError{WideToUtf8(command->Name) + " takes " + std::to_string(command->Files) +
                            ((command->Mask & kRegistryCommands) != 0 ? " argument" : " file") +
                            (command->Files == 1 ? "" : "s")};
    return RunCommand(*command, files, options, in, out, err, tool);
  });
}

}  // namespace vlmx
