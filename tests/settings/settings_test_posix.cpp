// The settings front end on Linux: the registry folder of the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/FileTestSupport.h"
#include "settings/Settings.h"

using namespace vlmx;

TEST(Settings, RegistryFolderOfTheOptions) {
  TempDir dir;
  SettingsOptions options;
  // On Linux native() is the path as a std::string, which is what the option takes.
  options.registry_directory = dir.Path().native();
  {
    Settings s = Settings::open_registry("HKCU\\Software\\settings-test", options);
    EXPECT_EQ(s.entries(), std::vector<SettingsEntry>{});
    s.set("view/Zoom", 2);
    s.save();
  }
  // The predefined key is shown by the file, user.reg, so the header starts below it, with each
  // backslash of the path doubled.
  EXPECT_NE(ReadBytes(dir.Path() / "user.reg").find("[Software\\\\settings-test\\\\view]"),
            std::string::npos);
  // The options are passed again, as this second object must find the same folder. It reads what
  // the first one saved, through a path written with slashes.
  EXPECT_EQ(Settings::open_registry("HKCU/Software/settings-test", options).get<int>("view/Zoom"), 2);

  options.registry_directory = (dir.Path() / "missing").native();
  try {
    Settings::open_registry("HKCU\\Software\\settings-test", options);
    ADD_FAILURE() << "a missing registry folder was taken";
  } catch (const Error& e) {
    EXPECT_NE(
        std::string(e.what()).find("The registry folder \"" + options.registry_directory + "\" named by"),
        std::string::npos)
        << e.what();
  }
  std::vector<std::string> entries = dir.Entries();  // the missing folder was not made
  // Sorted so that the comparison does not depend on the order in which the folder lists its
  // files.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"user.reg", "user.reg.lock"}));
}
