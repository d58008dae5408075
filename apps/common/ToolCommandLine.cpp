#include "apps/common/ToolCommandLine.h"

#include <atomic>
#include <ostream>
#include <string>

#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Notice.h"
#include "platform/locale/CodePage.h"
#include "storage/util/rsUtils.h"

#ifndef VLMX_VERSION
#error "VLMX_VERSION is set by the build"
#endif

namespace vlmx {

const char* ToolVersion() { return VLMX_VERSION; }

namespace {

std::string Quoted(WideStringView text) { return "'" + WideToNative(text) + "'"; }

const TToolOption* FindOption(std::span<const TToolOption> options, WideStringView name) {
  for (const TToolOption& o : options) {
    if (name == o.Name) return &o;
  }
  return nullptr;
}

}  // namespace

TToolArguments ParseToolArguments(const std::vector<WideString>& args, std::span<const TToolOption> options) {
  TToolArguments result;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const WideString& arg = args[i];
    // The size test comes before arg[0], so an empty argument is never indexed and simply becomes
    // positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != u'-') {
      result.Positional.push_back(arg);  // "-" included
      continue;
    }
    if (arg == u"--") {
      optionsEnded = true;
      continue;
    }
    // Only a name with two dashes may carry its value after '='. "--registry=a=b" splits at the
    // first '=' into "--registry" and "a=b", while "-x=1" is looked up whole, since npos makes
    // substr take everything.
    const size_t equals = arg.rfind(u"--", 0) == 0 ? arg.find(u'=') : WideString::npos;
    const WideStringView name = WideStringView(arg).substr(0, equals);
    const TToolOption* option = FindOption(options, name);
    if (option == nullptr) throw TToolUsageError{"unknown option " + Quoted(name)};
    WideString value;
    if (option->ValueName == nullptr) {
      if (equals != WideString::npos) throw TToolUsageError{"option " + Quoted(name) + " takes no value"};
    } else if (equals != WideString::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= args.size()) throw TToolUsageError{"option " + Quoted(name) + " needs a value"};
      // The next argument is taken as it stands, even if it begins with a dash; the increment
      // keeps the loop from parsing it again.
      value = args[++i];
    }
    if (option->Apply) option->Apply(value);
    result.Given.push_back(option);
  }
  return result;
}

TToolError ToolErrorOf(const WideString& file, const Exception& e) {
  TToolError error{file, e.Message()};
  if (!file.empty() && e.Line() > 0) {
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for u":" + text.
    error.File.append(u":").append(AsciiToWide(std::to_string(e.Line())));
    error.File.append(u":").append(AsciiToWide(std::to_string(e.Column())));
  }
  if (!e.Item().empty()) error.Message = WideString(e.Item()).append(u": ").append(e.Message());
  if (dynamic_cast<const TrsDecryptError*>(&e) != nullptr) error.Message += SrsDecryptHint;
  return error;
}

WideString ToolErrorText(const TToolError& error) {
  return error.File.empty() ? error.Message : error.File + u": " + error.Message;
}

namespace {
std::atomic<int> gWarningsShown{0};
}  // namespace

int ToolWarningsShown() { return gWarningsShown.load(); }

void ShowToolWarning(const WideString& file, const WideString& text) {
  ++gWarningsShown;
  WideString line = file;
  if (!line.empty()) line += u": ";
  line.append(u"warning: ").append(text);
  ShowNotice(line);
}

WideString ReplacedCharactersWarning(const WideString& item) {
  WideString text = u"characters that code page ";
  text.append(AsciiToWide(std::to_string(AnsiCodePage())))
      .append(u" lacks were written as '?', the first in ");
  text.append(item.empty() ? WideString(u"the template or the root element's name") : item);
  return text;
}

void TToolProgram::Report(std::ostream& err, const WideString& file, const WideString& message) const {
  err << Name << ": ";
  if (!file.empty()) err << WideToNative(file) << ": ";
  err << WideToNative(message) << '\n';
  err.flush();
}

int TToolProgram::FinishOutput(std::ostream& out, std::ostream& err) const {
  out.flush();
  if (out.good()) return kToolOk;
  // Only the console buffer can supply an OS error code. With another buffer the cast gives null,
  // and the general text is reported.
  const auto* console = dynamic_cast<const TConsoleStreamBuf*>(out.rdbuf());
  const uint32_t code = console != nullptr ? console->Error() : 0;
  Report(err, kToolStandardOutput, code != 0 ? SysErrorMessage(code) : WideString(u"write error"));
  return kToolFailed;
}

int TToolProgram::Main(const std::vector<WideString>& args, std::ostream& out, std::ostream& err,
                       std::span<const TToolOption> options,
                       const std::function<int(const TToolArguments&)>& run) const {
  for (const WideString& arg : args) {
    if (arg == u"--") break;
    if (arg == u"--help" || arg == u"-h") {
      PrintHelp(out);
      return FinishOutput(out, err);
    }
    if (arg == u"--version") {
      out << Name << ' ' << ToolVersion() << '\n' << kToolLicenceNotice;
      return FinishOutput(out, err);
    }
  }
  // The platform's notices (a lock waited for, ...) as the program's own lines.
  TNoticeHandlerScope notices([&](const WideString& text) { Report(err, WideString(), text); });
  int status = kToolFailed;
  try {
    status = run(ParseToolArguments(args, options));
  } catch (const TToolUsageError& e) {
    out.flush();
    err << Name << ": " << e.Message << '\n' << Usage;
    err.flush();
    return kToolUsage;
  } catch (const TToolError& e) {
    Report(err, e.File, e.Message);
  } catch (const Exception& e) {
    Report(err, ToolErrorOf(WideString(), e));
  } catch (const std::exception& e) {
    Report(err, WideString(), Utf8ToWide(e.what()));
  }
  const int written = FinishOutput(out, err);
  return status != kToolOk ? status : written;
}

}  // namespace vlmx
