// vlmxstore: the option table, the argument parser and the two commands.
#include "apps/vlmxstore/VlmxStore.h"

#include <cstdio>
#include <ostream>
#include <vector>

#include "apps/catalogue/SettingsEncryptor.h"
#include "crypto/rsAesEncryptor.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/components/Component.h"
#include "platform/core/Streams.h"
#include "platform/fs/Files.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

// ---- The session ----------------------------------------------------------------------------

TVlmxStoreSession::TVlmxStoreSession(const TVlmxStoreOptions& options) : FOwner(new TComponent(nullptr)) {
  FStorage = new TrsStorage(FOwner);
  FStorage->SetOptions(options.SaveEmptySections ? TrsStorageOptions{soSaveEmptySection}
                                                 : TrsStorageOptions{});
  FData = new TrsXMLData(FOwner);
  FData->SetOptions({});
  FData->SetFileDir(fdCustom);
  FData->SetRootName(options.InputRootName);
  FSaveRootName = options.RootName.empty() ? options.InputRootName : options.RootName;
  FData->SetUnicode(options.Unicode);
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
  FDecrypt = options.Decrypt || options.HasKey;
  FEncrypt = options.Encrypt;
  if (FDecrypt || FEncrypt) {
    FEncryptor = CreateSettingsEncryptor(FOwner);
    if (options.HasKey) {
      FEncryptor->SetKeyVariable(u"");
      FEncryptor->SetKey(options.Key);
    }
    FStorage->SetEncryptor(FEncryptor);
  }
}

TVlmxStoreSession::~TVlmxStoreSession() { Free(FOwner); }

void TVlmxStoreSession::Load(const WideString& fileName) {
  // The file named, not the data's FullFileName (which would add ".xml" to a name without one).
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  FData->SetFileName(fileName);
  FData->SetOnLoadFromStream([&file](TObject*, TStream* stream, bool&) { stream->CopyFrom(file, 0); });
  struct Unhook {
    TrsXMLData* Data;
    ~Unhook() { Data->SetOnLoadFromStream(nullptr); }
  } unhook{FData};
  if (FEncryptor) FEncryptor->SetActive(FDecrypt);
  FStorage->Load();
}

void TVlmxStoreSession::Save(const WideString& fileName) {
  FData->SetFileName(fileName);
  FData->SetRootName(FSaveRootName);
  FData->SetXMLOptions(FSaveOptions);
  FData->SetOnSaveToStream([&fileName](TObject*, TStream* stream, bool&) {
    auto& memory = dynamic_cast<TMemoryStream&>(*stream);
    WriteFileAtomic(fileName, memory.Memory(), static_cast<size_t>(memory.Size()));
  });
  struct Unhook {
    TrsXMLData* Data;
    ~Unhook() { Data->SetOnSaveToStream(nullptr); }
  } unhook{FData};
  if (FEncryptor) FEncryptor->SetActive(FEncrypt);
  FStorage->Save();
}

// ---- dump -----------------------------------------------------------------------------------

namespace {
const char* TypeName(uint16_t code) {
  static const char* const names[] = {"kvEmpty", "kvString",   "kvBuffer",   "kvInteger",
                                      "kvFloat", "kvCurrency", "kvDateTime", "kvBoolean",
                                      "kvPoint", "kvInt64",    "kvPointer"};
  return code <= kvPointer ? names[code] : nullptr;
}

std::string Escaped(WideStringView text) {
  std::string out;
  size_t run = 0;
  auto flush = [&](size_t end) { out += WideToUtf8(text.substr(run, end - run)); };
  for (size_t i = 0; i < text.size(); ++i) {
    const WideChar c = text[i];
    if (c >= 0x20 && c != u'\\') continue;
    flush(i);
    run = i + 1;
    switch (c) {
      case u'\\':
        out += "\\\\";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'\n':
        out += "\\n";
        break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
        out += hex;
      }
    }
  }
  flush(text.size());
  return out;
}

void DumpKeys(TrsStorage& storage, std::ostream& out) {
  int b, e;
  if (!storage.KeyRange(b, e)) return;
  TrsKeyWrapper& key = storage.KeyWrapper();
  for (int i = b; i < e; ++i) {
    key.PKeyItem = storage.KeyItemAt(i);
    const char* type = TypeName(key.KeyType());
    out << WideToUtf8(key.FullName()) << '\t';
    if (type)
      out << type;
    else
      out << "kv" << key.KeyType();
    out << '\t' << Escaped(key.AsString()) << '\n';
  }
}
}  // namespace

void DumpTree(TrsStorage& storage, std::ostream& out) {
  storage.SetRootSection(u"");
  struct Level {
    int Next, End;
  };
  std::vector<Level> levels;
  DumpKeys(storage, out);
  int b = 0, e = 0;
  storage.SectionRange(b, e);
  levels.push_back({b, e});
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.Next >= top.End) {
      levels.pop_back();
      if (!levels.empty()) storage.ChangeUpRootSection();
      continue;
    }
    const int index = top.Next++;
    const WideString name = storage.SectionItemAt(index)->Name;
    out << WideToUtf8(storage.SectionFullNameOf(index)) << "\\\tsection\n";
    if (!storage.ChangeDownRootSection(name)) continue;
    DumpKeys(storage, out);
    b = e = 0;
    storage.SectionRange(b, e);
    levels.push_back({b, e});
  }
  storage.SetRootSection(u"");
}

// ---- Arguments ------------------------------------------------------------------------------

namespace {
enum : unsigned { cmDump = 1, cmConvert = 2 };

// One command-line option: its name, whether a value follows it, the commands that take it,
// what it sets and its line of help.
struct TOptionSpec {
  const char16_t* Name;
  const char* ValueName;  // none for a switch
  unsigned Commands;
  void (*Apply)(TVlmxStoreOptions& options, const WideString& value);
  const char* Help;
};

const TOptionSpec kOptions[] = {
    {u"--input-root", "NAME", cmDump | cmConvert,
     [](TVlmxStoreOptions& o, const WideString& v) { o.InputRootName = v; },
     "root element looked for when reading (default DOCUMENT)"},
    {u"--input-prefix-hex", nullptr, cmDump | cmConvert,
     [](TVlmxStoreOptions& o, const WideString&) { o.InputPrefixHex = true; },
     "binary values read carry the prefix 0x"},
    {u"--decrypt", nullptr, cmDump | cmConvert,
     [](TVlmxStoreOptions& o, const WideString&) { o.Decrypt = true; },
     "decrypt as the programs do (their key, or VLMX_SETTINGS_KEY)"},
    {u"--key", "TEXT", cmDump | cmConvert,
     [](TVlmxStoreOptions& o, const WideString& v) {
       o.HasKey = true;
       o.Key = v;
     },
     "as --decrypt (and --encrypt) with the key TEXT"},
    {u"--encrypt", nullptr, cmConvert, [](TVlmxStoreOptions& o, const WideString&) { o.Encrypt = true; },
     "write the whole tree encrypted as the programs do"},
    {u"--root", "NAME", cmConvert, [](TVlmxStoreOptions& o, const WideString& v) { o.RootName = v; },
     "root element written (default: the one read)"},
    {u"--unicode", nullptr, cmConvert, [](TVlmxStoreOptions& o, const WideString&) { o.Unicode = true; },
     "write UTF-16LE with a byte-order mark instead of 8-bit text"},
    {u"--value-in-attribute", nullptr, cmConvert,
     [](TVlmxStoreOptions& o, const WideString&) { o.ValueInAttribute = true; },
     "write key values in a value attribute"},
    {u"--prefix-hex", nullptr, cmConvert, [](TVlmxStoreOptions& o, const WideString&) { o.PrefixHex = true; },
     "binary values carry the prefix 0x"},
    {u"--encode-tab", nullptr, cmConvert, [](TVlmxStoreOptions& o, const WideString&) { o.EncodeTab = true; },
     "write TAB in values as &tab;"},
    {u"--encode-crlf", nullptr, cmConvert,
     [](TVlmxStoreOptions& o, const WideString&) { o.EncodeCRLF = true; },
     "write CR and LF in values as &cr; and &lf;"},
    {u"--compact-hex", nullptr, cmConvert,
     [](TVlmxStoreOptions& o, const WideString&) { o.CompactHex = true; },
     "binary values as bare digit pairs"},
    {u"--no-indent", nullptr, cmConvert, [](TVlmxStoreOptions& o, const WideString&) { o.NoIndent = true; },
     "no indentation"},
    {u"--no-eol", nullptr, cmConvert, [](TVlmxStoreOptions& o, const WideString&) { o.NoEOL = true; },
     "no line breaks between elements"},
    {u"--save-empty-sections", nullptr, cmConvert,
     [](TVlmxStoreOptions& o, const WideString&) { o.SaveEmptySections = true; },
     "also write sections that have neither keys nor sections"},
};

struct TCommandSpec {
  const char16_t* Name;
  unsigned Mask;
  size_t Files;
  const char* Usage;
  const char* Help;
};

const TCommandSpec kCommands[] = {
    {u"dump", cmDump, 1,
     "vlmxstore dump FILE [--input-root NAME] [--input-prefix-hex] [--decrypt | --key TEXT]",
     "print the tree of an XML storage file"},
    {u"convert", cmConvert, 2, "vlmxstore convert IN OUT [options]", "read IN and write it again as OUT"},
};

void PrintUsage(std::ostream& err) {
  err << "usage: " << kCommands[0].Usage << "\n       " << kCommands[1].Usage
      << "\n       vlmxstore --help\n";
}

void PrintHelp(std::ostream& out) {
  out << "vlmxstore: inspect and convert XML storage files.\n\ncommands:\n";
  for (const TCommandSpec& c : kCommands) out << "  " << c.Usage << "\n      " << c.Help << "\n";
  out << "\noptions:\n";
  for (const TOptionSpec& o : kOptions) {
    std::string name = WideToUtf8(o.Name);
    if (o.ValueName) name += std::string(" ") + o.ValueName;
    out << "  " << name << std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') << o.Help
        << (o.Commands == cmConvert ? " (convert)" : "") << "\n";
  }
}

// A usage error: the message and the usage lines.
struct TUsageError {
  std::string Message;
};

struct TCommandLine {
  const TCommandSpec* Command = nullptr;
  std::vector<WideString> Files;
  TVlmxStoreOptions Options;
};

TCommandLine ParseArguments(const std::vector<WideString>& args) {
  TCommandLine line;
  if (args.empty()) throw TUsageError{"no command given"};
  for (const TCommandSpec& c : kCommands) {
    if (args[0] == c.Name) line.Command = &c;
  }
  if (!line.Command) throw TUsageError{"unknown command '" + WideToUtf8(args[0]) + "'"};
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const WideString& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != u'-') {
      line.Files.push_back(arg);
      continue;
    }
    if (arg == u"--") {
      optionsEnded = true;
      continue;
    }
    const TOptionSpec* known = nullptr;
    for (const TOptionSpec& o : kOptions) {
      if (arg == o.Name) known = &o;
    }
    if (!known || (known->Commands & line.Command->Mask) == 0)
      throw TUsageError{"unknown option '" + WideToUtf8(arg) + "' for " + WideToUtf8(line.Command->Name)};
    WideString value;
    if (known->ValueName) {
      if (i + 1 >= args.size()) throw TUsageError{"option '" + WideToUtf8(arg) + "' needs a value"};
      value = args[++i];
    }
    known->Apply(line.Options, value);
  }
  if (line.Files.size() != line.Command->Files)
    throw TUsageError{WideToUtf8(line.Command->Name) + " takes " + std::to_string(line.Command->Files) +
                      (line.Command->Files == 1 ? " file" : " files")};
  return line;
}

void RunCommand(const TCommandLine& line, std::ostream& out) {
  TVlmxStoreSession session(line.Options);
  session.Load(line.Files[0]);
  if (line.Command->Mask == cmDump) {
    DumpTree(session.Storage(), out);
  } else {
    session.Save(line.Files[1]);
  }
}
}  // namespace

int RunVlmxStore(const std::vector<WideString>& args, std::ostream& out, std::ostream& err) {
  for (const WideString& arg : args) {
    if (arg == u"--") break;
    if (arg == u"--help" || arg == u"-h") {
      PrintHelp(out);
      out.flush();
      return 0;
    }
  }
  TCommandLine line;
  try {
    line = ParseArguments(args);
  } catch (const TUsageError& e) {
    err << "vlmxstore: " << e.Message << "\n";
    PrintUsage(err);
    return 2;
  }
  try {
    RunCommand(line, out);
    out.flush();
    return 0;
  } catch (const Exception& e) {
    out.flush();
    err << WideToUtf8(e.Message()) << "\n";
  } catch (const std::exception& e) {
    out.flush();
    err << e.what() << "\n";
  }
  return 1;
}
