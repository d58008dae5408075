// The Linux programs' one executable: which program a name runs, and what another name gets.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "apps/programs/NamedPrograms.h"
#include "apps/regupdate/RegUpdater.h"
#include "apps/templateup/TemplateUpdater.h"
#include "apps/vlmxstore/VlmxStore.h"

using namespace vlmx;

// The name is what follows the last '/': "bin//vlmxstore" gives "vlmxstore", "/usr/bin/" ends in
// one and gives an empty name, and neither a dot nor a blank ends a name early.
TEST(NamedPrograms, TheBaseNameOfArgv0NamesTheProgram) {
  const struct {
    const char* Argv0;
    const char* Name;
  } cases[] = {
      {"vlmxstore", "vlmxstore"},
      {"/usr/bin/vlmxregupdater", "vlmxregupdater"},
      {"./build/apps/templateup/vlmxtemplateupdate", "vlmxtemplateupdate"},
      {"bin//vlmxstore", "vlmxstore"},
      {"/usr/bin/", ""},
      {"", ""},
      {"dir.d/vlmx store", "vlmx store"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramNameOf(c.Argv0), c.Name) << c.Argv0;
}

TEST(NamedPrograms, EachNameRunsItsProgramAndNoOtherNameRunsAny) {
  const struct {
    const char* Name;
    TConsoleProgram Run;
  } programs[] = {
      {"vlmxstore", RunVlmxStore},
      {"vlmxtemplateupdate", RunTemplateUpdaterConsole},
      {"vlmxregupdater", RunRegUpdaterConsole},
  };
  // Checked first: the loop below looks up names it knows and would not notice a program missing
  // from this list.
  ASSERT_EQ(NamedPrograms().size(), std::size(programs));
  for (const auto& p : programs) {
    const TNamedProgram* found = FindNamedProgram(p.Name);
    ASSERT_NE(found, nullptr) << p.Name;
    EXPECT_STREQ(found->Name, p.Name);
    // Compared as function pointers, so a name tied to another program's entry fails without
    // anything being started.
    EXPECT_EQ(found->Run, p.Run) << p.Name;
  }
  // The match is exact: case, a trailing blank, a prefix, a suffix and a folder in front each make
  // another name. ProgramNameOf strips the folder before the lookup.
  for (const char* other : {"", "VLMXSTORE", "vlmxstore ", "vlmx", "vlmxstore.exe", "vlmxregupdater2",
                            "xvlmxstore", "vlmxstore-3.77", "bin/vlmxstore"})
    EXPECT_EQ(FindNamedProgram(other), nullptr) << other;
}

TEST(NamedPrograms, AnotherNameIsToldTheNamesThatRun) {
  EXPECT_EQ(UnknownProgramNameMessage("vs"),
            "vlmxstore: started as 'vs': this executable runs as vlmxstore, vlmxtemplateupdate or "
            "vlmxregupdater, by that name or a link of that name to it\n");
  // An empty name leaves nothing to quote, so it has a wording of its own.
  EXPECT_EQ(UnknownProgramNameMessage(""),
            "vlmxstore: started without a name: this executable runs as vlmxstore, vlmxtemplateupdate or "
            "vlmxregupdater, by that name or a link of that name to it\n");
}
