// The command-line conventions every program shares, with a program that has no commands (as the
// registry converter): options and values, usage errors, runtime errors naming the file, and a
// write error on standard output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <streambuf>

#include "apps/common/ToolCommandLine.h"
#include "platform/base/Unicode.h"
#include "platform/core/Notice.h"
#include "platform/locale/CodePage.h"

using namespace vlmx;

namespace {

// A minimal program state for the option table. The handlers capture this, so an object must stay
// where it was built: in a copy, the copied handlers would still write to the original.
struct Program {
  WideString Registry;
  int Verbose = 0;
  // The second field names the value in messages and help, and nullptr marks an option that takes
  // none. A repeated --registry overwrites the earlier value, while --verbose counts.
  std::vector<TToolOption> Options{
      {u"--registry", "DIR", "the registry folder", [this](const WideString& v) { Registry = v; }},
      {u"--verbose", nullptr, "say more", [this](const WideString&) { ++Verbose; }},
  };
};

// A stream buffer that refuses every byte, as a full disk does.
class TRefusingBuf : public std::streambuf {
 protected:
  // No buffer area is ever set up, so each character written ends up here, and the end-of-file
  // result makes the stream set its error state.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

const char kUsage[] = "usage: prog [--registry DIR] [FILE]...\n";

struct ProgRun {
  int Status;
  std::string Out, Err;
};

// Runs the whole tool once with string streams in place of the standard ones and returns all that
// can be seen from outside. Each call has a new Program, so option values do not carry over
// between runs.
ProgRun Main(const std::vector<WideString>& args, const std::function<int(const TToolArguments&)>& run) {
  Program p;
  TToolProgram tool{"prog", kUsage, [](std::ostream& out) { out << "help text\n"; }};
  std::ostringstream out, err;
  const int status = tool.Main(args, out, err, p.Options, run);
  return {status, out.str(), err.str()};
}

}  // namespace

TEST(ToolCommandLine, OptionsAndArgumentsInAnyOrder) {
  // Given counts uses of options, not distinct ones: one --registry and two --verbose make 3. Only
  // the first equals sign separates, so --registry=/r=s gives /r=s. A lone dash is an argument,
  // and a double dash is dropped and ends the options. An empty value still counts as given, which
  // tells it from an option left out.
  struct Case {
    std::vector<WideString> Args;
    std::vector<WideString> Positional;
    WideString Registry;
    int Verbose;
    size_t Given;
  } cases[] = {
      {{}, {}, u"", 0, 0},
      {{u"a.xml", u"--registry", u"/r", u"b.xml"}, {u"a.xml", u"b.xml"}, u"/r", 0, 1},
      {{u"--registry=/r=s", u"--verbose", u"-", u"--verbose"}, {u"-"}, u"/r=s", 2, 3},
      {{u"--registry", u"--verbose"}, {}, u"--verbose", 0, 1},  // a value may look like an option
      {{u"--", u"--verbose", u"-x"}, {u"--verbose", u"-x"}, u"", 0, 0},
      {{u"--registry="}, {}, u"", 0, 1},
  };
  for (const Case& c : cases) {
    Program p;
    const TToolArguments a = ParseToolArguments(c.Args, p.Options);
    EXPECT_EQ(a.Positional, c.Positional);
    EXPECT_EQ(p.Registry, c.Registry);
    EXPECT_EQ(p.Verbose, c.Verbose);
    EXPECT_EQ(a.Given.size(), c.Given);
  }
}

TEST(ToolCommandLine, UsageErrorsGiveTheUsageAndStatusTwo) {
  // The first four errors come from parsing the options. The last is thrown by the program's own
  // run function and must be reported in the same way: message, usage, status 2 and nothing on
  // standard output.
  struct Case {
    std::vector<WideString> Args;
    const char* Message;
  } cases[] = {
      {{u"--bogus"}, "prog: unknown option '--bogus'\n"},
      {{u"-x"}, "prog: unknown option '-x'\n"},
      {{u"--registry"}, "prog: option '--registry' needs a value\n"},
      {{u"--verbose=1"}, "prog: option '--verbose' takes no value\n"},
      {{u"too", u"many"}, "prog: one file at most\n"},
  };
  for (const Case& c : cases) {
    const ProgRun r = Main(c.Args, [](const TToolArguments& a) {
      if (a.Positional.size() > 1) throw TToolUsageError{"one file at most"};
      return kToolOk;
    });
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, std::string(c.Message) + kUsage);
    EXPECT_EQ(r.Out, "");
  }
}

TEST(ToolCommandLine, HelpVersionAndRuntimeErrors) {
  // Throws if it is called, so the checks below also show that --help and --version end the run
  // before the program's work. Help wins even over the unknown option in front of it.
  auto never = [](const TToolArguments&) -> int { throw std::logic_error("not run"); };
  EXPECT_EQ(Main({u"--bogus", u"--help"}, never).Out, "help text\n");
  const ProgRun version = Main({u"--version"}, never);
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out,
            "prog 3.77\n"
            "Copyright (c) the Vellumix settings migration authors\n"
            "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");

  // The library's message unchanged after "prog: FILE: "; names go out as the bytes they came as.
  ProgRun r = Main({u"a\xDCFF.xml"}, [](const TToolArguments& a) -> int {
    // The unit DCFF in the name stands for the raw byte FF, which was no valid text, and the
    // message must give that byte back. WithFile supplies the file name; the exception itself
    // knows nothing of it.
    return WithFile(a.Positional[0], [&]() -> int { throw EFOpenError(u"Cannot open file \"x\". Gone"); });
  });
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "prog: a\xFF.xml: Cannot open file \"x\". Gone\n");
  r = Main({},
           [](const TToolArguments&) -> int { throw EConvertError(u"'x' is not a valid integer value"); });
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "prog: 'x' is not a valid integer value\n");
  // A run may fail with a status alone; the tool then adds no message of its own.
  r = Main({}, [](const TToolArguments&) { return kToolFailed; });
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "");
}

// Where an error happened goes in front of the unchanged message: the position in the file, then
// the item it concerns; without a file there is no position to show.
TEST(ToolCommandLine, RuntimeErrorsSayWhereTheyHappened) {
  // A line of 0 means that no position is known. With all parts present the order is file, line,
  // column, item: a.xml, 12, 1 and k give a.xml:12:1: k: before the message.
  struct Case {
    const char16_t* File;
    int32_t Line, Column;
    const char16_t* Item;
    const char* Err;
  } cases[] = {
      {u"a.xml", 0, 0, u"", "prog: a.xml: the message\n"},
      {u"a.xml", 3, 17, u"", "prog: a.xml:3:17: the message\n"},
      {u"a.xml", 0, 0, u"textsize.ItemIndex", "prog: a.xml: textsize.ItemIndex: the message\n"},
      {u"a.xml", 12, 1, u"k", "prog: a.xml:12:1: k: the message\n"},
      {u"", 3, 17, u"", "prog: the message\n"},
      {u"", 0, 0, u"k", "prog: k: the message\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Err);
    ProgRun r = Main({}, [&](const TToolArguments&) -> int {
      return WithFile(c.File, [&]() -> int {
        // Position and item are set where the error arises, before the throw, and WithFile adds
        // the file as the exception passes through it.
        EConvertError e(u"the message");
        e.SetPosition(c.Line, c.Column);
        e.SetItem(c.Item);
        throw e;
      });
    });
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, c.Err);
  }
}

// A warning names its file and leaves the status alone.
TEST(ToolCommandLine, WarningsAreLinesOfTheProgramAndKeepTheStatus) {
  const ProgRun r = Main({}, [](const TToolArguments&) {
    ShowToolWarning(u"out.xml", ReplacedCharactersWarning(u"\\s\\k"));
    ShowToolWarning(u"b.bts", ReplacedCharactersWarning(u""));
    ShowToolWarning(u"", u"as it is");
    return kToolOk;
  });
  EXPECT_EQ(r.Status, kToolOk);
  // The number is asked from the system, as the message names the code page in use and a fixed one
  // would tie the test to one machine.
  const std::string page = std::to_string(AnsiCodePage());
  EXPECT_EQ(r.Err, "prog: out.xml: warning: characters that code page " + page +
                       " lacks were written as '?', the first in \\s\\k\n"
                       "prog: b.bts: warning: characters that code page " +
                       page +
                       " lacks were written as '?', the first in the template or the root element's name\n"
                       "prog: warning: as it is\n");
}

TEST(ToolCommandLine, WriteErrorOnStandardOutputFailsTheRun) {
  TRefusingBuf refusing;
  Program p;
  TToolProgram tool{"prog", kUsage, [](std::ostream& out) { out << "help text\n"; }};
  // Two ways to standard output are tried: the help text written by the tool, and a result written
  // by the run function, which returns success all the same. In both cases the tool must look at
  // the stream at the end and turn the status into 1.
  for (const std::vector<WideString>& args :
       {std::vector<WideString>{u"--help"}, std::vector<WideString>{u"x"}}) {
    // Made anew for each case, because a stream keeps its error state and the second case would
    // otherwise start with a failed one.
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(tool.Main(args, out, err, p.Options,
                        [&](const TToolArguments&) {
                          out << "a result\n";
                          return kToolOk;
                        }),
              1);
    EXPECT_EQ(err.str(), "prog: standard output: write error\n");
  }
}

TEST(ToolCommandLine, PlatformNoticesAreTheProgramsOwnLinesWhileItRuns) {
  const ProgRun r = Main({}, [](const TToolArguments&) {
    ShowNotice(u"waiting for the lock \"/r/user.reg.lock\" held by process 42");
    return kToolOk;
  });
  EXPECT_EQ(r.Status, kToolOk);
  EXPECT_EQ(r.Err, "prog: waiting for the lock \"/r/user.reg.lock\" held by process 42\n");
  // After the run the default handler is back: nothing more reaches the program's stream.
  std::ostringstream captured;
  {
    TNoticeHandlerScope scope([&](const WideString& text) { captured << WideToUtf8(text); });
    ShowNotice(u"later");
  }
  EXPECT_EQ(captured.str(), "later");
}

// --version names the licence of the LICENSE file at the root, with its copyright line.
TEST(ToolCommandLine, VersionNamesTheLicenceOfTheLicenseFile) {
  std::ifstream in(std::string(VLMX_TEST_DATA_DIR) + "/../../LICENSE", std::ios::binary);
  ASSERT_TRUE(in) << "LICENSE not found";
  std::string first, blank, copyright;
  std::getline(in, first);
  std::getline(in, blank);
  std::getline(in, copyright);
  EXPECT_EQ(first, "MIT License");
  const std::string notice = kToolLicenceNotice;
  EXPECT_EQ(notice.substr(0, notice.find('\n')), copyright);
  EXPECT_NE(notice.find("License MIT: "), std::string::npos);
}
